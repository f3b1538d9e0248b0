// No integration allocates: every global allocation function is replaced by
// one that counts, and each benchmark run must leave the count unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/allocation_count.hpp"
#include "ode/linalg/low_rank_update.hpp"
#include "ode/linalg/sparse_system.hpp"
#include "ode/pause.hpp"
#include "ode/solver.hpp"
#include "problems/runs.hpp"

namespace {

int pauses = 0;
void count_pause(const char*) { ++pauses; }

struct Run {
  const char* name;
  problems::Setup (*setup)();
  problems::Driver driver;
};

// Solutions live outside the runs: a Solution is ~10 kB.
problems::Solution solution;

constexpr problems::Driver program_driver{};

const Run runs[] = {
    {"kinetics_odeint", problems::kinetics_setup, program_driver},
    {"robertson_odeint", problems::robertson_setup, program_driver},
    {"chain10_odeint", [] { return problems::chain_run_setup(10, false); }, program_driver},
    {"chain20_odeint", [] { return problems::chain_run_setup(20, false); }, program_driver},
    {"chain50_odeint", [] { return problems::chain_run_setup(50, false); }, program_driver},
    {"oscillator_rkqs_odeint", problems::oscillator_setup, program_driver},
};

class NoAllocation : public ::testing::TestWithParam<Run> {};

TEST_P(NoAllocation, OneIntegrationAllocatesNothing) {
  ode::set_pause_handler(count_pause);
  pauses = 0;
  const problems::Setup setup = GetParam().setup();
  const long before = test_support::allocations();
  problems::integrate(setup, GetParam().driver, solution);
  const long during = test_support::allocations() - before;
  ode::set_pause_handler(nullptr);
  EXPECT_EQ(during, 0) << "allocations during " << GetParam().name;
  EXPECT_EQ(pauses, 0);
  EXPECT_GT(solution.nstepok + solution.nstepbad, 0);  // it did integrate
}

INSTANTIATE_TEST_SUITE_P(Runs, NoAllocation, ::testing::ValuesIn(runs),
                         [](const auto& info) { return std::string(info.param.name); });

// The solver face: made once (that allocates), then every integrate() of
// every method, dense, banded and sparse, with output rows, observers and events,
// allocates nothing.
struct FaceCase {
  const char* name;
  ode::Method method;
  bool banded;
  bool automatic_storage = false;  // Storage::automatic: the first call probes J
  bool sparse = false;
};
const FaceCase face_cases[] = {
    {"rodas5p", ode::Method::rodas5p, false},   {"rodas4", ode::Method::rodas4, false},
    {"kaps_rentrop", ode::Method::kaps_rentrop, false}, {"cash_karp", ode::Method::cash_karp, false},
    {"rodas5p_band", ode::Method::rodas5p, true},       {"automatic", ode::Method::automatic, false},
    {"automatic_storage", ode::Method::rodas5p, false, true},
    {"rodas5p_sparse", ode::Method::rodas5p, false, false, true},
    {"rodas4_sparse", ode::Method::rodas4, false, false, true},
    {"automatic_sparse", ode::Method::automatic, false, false, true},
    {"ros34pw2", ode::Method::ros34pw2, false}, {"ros34pw2_sparse", ode::Method::ros34pw2, false, false, true},
};

// The tridiagonal pattern of the model below, and one entry more.
ode::Sparse face_pattern(std::size_t n) {
  std::vector<ode::linalg::SparsePosition> p;
  for (std::uint32_t i = 0; i + 1 < n; ++i) p.push_back({i, i + 1}), p.push_back({i + 1, i});
  p.push_back({0, static_cast<std::uint32_t>(n - 1)});
  return ode::Sparse(std::move(p));
}

class FaceNoAllocation : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FaceNoAllocation, IntegrateAllocatesNothing) {
  constexpr std::size_t N = 6;
  auto rhs = [](double t, std::span<const double> u, std::span<double> f) {
    for (std::size_t i = 0; i < N; ++i) {
      const double left = i > 0 ? u[i - 1] : std::cos(t), right = i + 1 < N ? u[i + 1] : 0.0;
      f[i] = 5.0 * (left - 2 * u[i] + right) - u[i] * u[i];
    }
  };
  auto events = [](double, std::span<const double> u, std::span<double> g) { g[0] = u[0] - 0.5; };
  const ode::EventSpec specs[] = {{0, false}};
  const FaceCase& c = GetParam();
  ode::Solver<> solver = c.sparse              ? ode::Solver<>(N, c.method, face_pattern(N))
                         : c.banded            ? ode::Solver<>(N, c.method, ode::Band{1, 1})
                         : c.automatic_storage ? ode::Solver<>(N, c.method, ode::Storage::automatic)
                                               : ode::Solver<>(N, c.method);
  double y[N] = {1, 0, 0, 0, 0, 0};
  const double times[] = {0.5, 1.0, 2.0, 3.0};
  double states[4 * N];
  const double atol[N] = {1e-8, 1e-8, 1e-8, 1e-8, 1e-8, 1e-8};
  ode::Settings<> s;
  s.atol_each = atol;
  long rows = 0, steps = 0;
  const long before = test_support::allocations();
  const auto r = solver.integrate(
      ode::Problem{rhs, ode::NoJacobian{}, ode::Events{events, std::span(specs)}}, 0.0,
      std::span<double>(y), std::span<const double>(times), std::span<double>(states), s,
      [&](std::size_t, double, std::span<const double>) { return ++rows > 0; },
      [&](const ode::StepView<double>&) { return ++steps > 0; });
  const long during = test_support::allocations() - before;
  EXPECT_EQ(during, 0) << c.name;
  EXPECT_TRUE(r.ok()) << r.message.data();
  EXPECT_EQ(rows, 4);
  EXPECT_GT(steps, 0);
  EXPECT_GT(r.events.size(), 0u);  // the event path ran too
}

INSTANTIATE_TEST_SUITE_P(Face, FaceNoAllocation, ::testing::ValuesIn(face_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The low-rank update of a factorised system: its storage is sized when it
// is made, so preparing it after each factorisation and correcting each
// solve allocate nothing.
TEST(LowRankUpdateNoAllocation, PrepareAndCorrect) {
  const std::size_t n = 8;
  std::vector<ode::linalg::SparsePosition> at;
  for (std::uint32_t i = 0; i + 1 < n; ++i) at.push_back({i, i + 1});
  ode::linalg::SparseSystem<double> system(n, at.data(), at.size());
  std::vector<double> jac(system.jacobian_size(), 0.5), lu(system.lu_size());
  system.bind(jac.data(), lu.data(), nullptr);
  ode::linalg::LowRankUpdate<double> update(n, 2);
  for (std::size_t k = 0; k < 2 * n; ++k) {
    update.columns()[k] = 0.1 * static_cast<double>(k % 5);
    update.rows()[k] = 0.2 * static_cast<double>(k % 3);
  }
  std::vector<double> b(n, 1.0);
  const long before = test_support::allocations();
  for (int round = 0; round < 3; ++round) {
    system.build(4.0);
    ASSERT_EQ(system.factor(), 0);
    ASSERT_EQ(update.prepare([&](double* x) { system.solve(x); }), 0);
    system.solve(b.data());
    update.correct(b.data());
  }
  EXPECT_EQ(test_support::allocations() - before, 0);
}

// The counter is the one in use: an allocation is seen.
TEST(AllocationCounter, SeesAnAllocation) {
  const long before = test_support::allocations();
  int* volatile p = new int(7);
  const long seen = test_support::allocations() - before;
  delete p;
  EXPECT_EQ(seen, 1);
}

}  // namespace
