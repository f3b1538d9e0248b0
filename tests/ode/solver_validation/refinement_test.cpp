// The stage solves refined (Settings::refine): E5's error over its whole
// range against a long double reference, where the plain solves' rounding
// stops it near 3e-7 whatever the tolerance; and the probes of
// Refine::automatic leaving the bits of the runs they do not turn on.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "e5_long_double.hpp"
#include "ode/solver.hpp"
#include "problems/testset/testset.hpp"

namespace {

using namespace problems::testset;

// The decades 1e-5 .. 1e13, where E5 is compared (y1 falls from 1.76e-3 to
// 1e-290, y2 and y3 peak near 1e-10 and 8e-12).
std::vector<double> decades() {
  std::vector<double> times;
  for (int k = -5; k <= 13; ++k) times.push_back(std::pow(10.0, k));
  return times;
}

// Every component at every output time, relative down to 1e-14 and absolute
// below it.
double e5_error(const std::vector<double>& states, const std::vector<double>& reference) {
  double worst = 0;
  for (std::size_t i = 0; i < states.size(); ++i)
    worst = std::fmax(worst, std::fabs(states[i] - reference[i]) / (std::fabs(reference[i]) + 1e-14));
  return worst;
}

std::vector<double> e5_states(double rtol, ode::Refine refine, const std::vector<double>& times,
                              ode::Solver<double> solver = ode::Solver<double>(E5::n, ode::Method::rodas5p)) {
  std::vector<double> y(E5::y0.begin(), E5::y0.end()), states(times.size() * E5::n);
  ode::Settings<double> s;
  s.rtol = rtol;
  s.atol = 1e-14 * rtol;
  s.autonomous = true;
  s.max_steps = 100000;
  s.refine = refine;
  const auto r = solver.integrate(ode::Problem{E5::Rhs{}, E5::Jac{}}, 0.0, std::span<double>(y), times,
                                  states, s);
  EXPECT_EQ(r.status, ode::Status::success) << r.message.data();
  return states;
}

// The long double reference at rtol 1e-11 agrees with its own run at 1e-13
// to 3e-12 in this measure. The bound is 20 rtol: refined, Rodas5P's error
// is 2.6 rtol at 1e-8, and 1.4 rtol (automatic) and 10 rtol (on) at 1e-10;
// plain it is 50 rtol at 1e-8 and 3000 rtol at 1e-10.
TEST(Refinement, E5ReachesTheToleranceOverItsWholeRange) {
  const std::vector<double> times = decades();
  std::vector<double> reference(times.size() * E5::n);
  solver_validation::e5_long_double(times.data(), times.size(), 1e-11, reference.data());
  struct Case {
    double rtol;
    ode::Refine refine;
    const char* name;
  };
  const Case cases[] = {{1e-10, ode::Refine::automatic, "automatic"},
                        {1e-10, ode::Refine::on, "on"},
                        {1e-8, ode::Refine::on, "on"}};
  for (const Case& c : cases) {
    const double error = e5_error(e5_states(c.rtol, c.refine, times), reference);
    EXPECT_LE(error, 20 * c.rtol) << "refine " << c.name << " at rtol " << c.rtol;
  }
}

// The residual is summed over the entries each storage holds: E5 refined
// in a full band has the dense run's bits (the band LU's are the dense
// LU's), and in a sparse pattern of its non-zeros it meets the same bound.
TEST(Refinement, EveryStorageRefines) {
  const std::vector<double> times = decades();
  std::vector<double> reference(times.size() * E5::n);
  solver_validation::e5_long_double(times.data(), times.size(), 1e-11, reference.data());
  const double rtol = 1e-10;
  const std::vector<double> dense = e5_states(rtol, ode::Refine::on, times);
  const std::vector<double> band =
      e5_states(rtol, ode::Refine::on, times, ode::Solver<double>(E5::n, ode::Method::rodas5p, ode::Band{3, 3}));
  EXPECT_EQ(std::memcmp(dense.data(), band.data(), dense.size() * sizeof(double)), 0);
  // The non-zeros of E5's Jacobian (problems/testset/e5.hpp).
  const std::vector<ode::linalg::SparsePosition> pattern{
      {0, 0}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {3, 0}, {3, 2}, {3, 3}, {2, 0}, {2, 1}, {2, 2}, {2, 3}};
  const std::vector<double> sparse = e5_states(
      rtol, ode::Refine::on, times, ode::Solver<double>(E5::n, ode::Method::rodas5p, ode::Sparse(pattern)));
  EXPECT_LE(e5_error(sparse, reference), 20 * rtol);
}

// A probe forms a solve's correction and leaves its result as it was: a run
// under Refine::automatic that never turns refinement on (HIRES and POLLU
// at tight tolerances, probed every few steps) has the bits of Refine::off.
template <class P>
std::vector<double> end_state(double rtol, ode::Refine refine) {
  ode::Solver<double> solver(P::n, ode::Method::rodas5p);
  std::vector<double> y(P::y0.begin(), P::y0.end());
  const double times[] = {P::t_end};
  ode::Settings<double> s;
  s.rtol = rtol;
  s.atol = P::atol(rtol);
  s.autonomous = true;
  s.refine = refine;
  const auto r = solver.integrate(ode::Problem{typename P::Rhs{}, typename P::Jac{}}, 0.0,
                                  std::span<double>(y), times, {}, s);
  EXPECT_EQ(r.status, ode::Status::success) << P::name << ": " << r.message.data();
  return y;
}

template <class P>
void expect_same_bits(double rtol) {
  const std::vector<double> plain = end_state<P>(rtol, ode::Refine::off);
  const std::vector<double> probed = end_state<P>(rtol, ode::Refine::automatic);
  const std::vector<double> refined = end_state<P>(rtol, ode::Refine::on);
  EXPECT_EQ(std::memcmp(plain.data(), probed.data(), plain.size() * sizeof(double)), 0)
      << P::name << " at rtol " << rtol;
  // The refined run differs: the probes had something to leave alone.
  EXPECT_NE(std::memcmp(plain.data(), refined.data(), plain.size() * sizeof(double)), 0)
      << P::name << " at rtol " << rtol;
}

TEST(Refinement, ProbesThatFindNothingLeaveTheBits) {
  expect_same_bits<Hires>(1e-8);
  expect_same_bits<Hires>(1e-10);
  expect_same_bits<Pollu>(1e-10);
}

// y' = -H y with H the Hilbert matrix of order 8 (condition 1.5e10): once
// the steps are long, d I + H is as ill-conditioned as H, a plain solve
// loses ten digits and a refined one still some four, more than the
// tolerance allows; E5, HIRES and POLLU keep their refined solves within it.
struct Hilbert {
  static constexpr std::size_t n = 8;
  static double entry(std::size_t i, std::size_t j) { return 1.0 / static_cast<double>(i + j + 1); }
  void operator()(double, std::span<const double> y, std::span<double> f) const {
    for (std::size_t i = 0; i < n; ++i) {
      double s = 0;
      for (std::size_t j = 0; j < n; ++j) s = s - entry(i, j) * y[j];
      f[i] = s;
    }
  }
};

TEST(Refinement, SolvesShortOfTheToleranceAreSaid) {
  const auto jac = [](double, std::span<const double>, ode::MatrixRef<double> J) {
    for (std::size_t i = 0; i < Hilbert::n; ++i)
      for (std::size_t j = 0; j < Hilbert::n; ++j) J(i, j) = -Hilbert::entry(i, j);
  };
  ode::Solver<double> solver(Hilbert::n, ode::Method::rodas5p);
  std::vector<double> y(Hilbert::n, 1.0);
  const double times[] = {1e12};
  ode::Settings<double> s;
  s.rtol = 1e-10;
  s.atol = 1e-20;
  s.autonomous = true;
  const auto r = solver.integrate(ode::Problem{Hilbert{}, jac}, 0.0, std::span<double>(y), times, {}, s);
  EXPECT_EQ(r.status, ode::Status::success) << r.message.data();
  EXPECT_TRUE(r.refined);
  EXPECT_TRUE(r.solves_short);

  const auto e5 = [] {
    ode::Solver<double> e5_solver(E5::n, ode::Method::rodas5p);
    std::vector<double> e5_y(E5::y0.begin(), E5::y0.end());
    const double end[] = {1e13};
    ode::Settings<double> e5_settings;
    e5_settings.rtol = 1e-10;
    e5_settings.atol = 1e-24;
    e5_settings.autonomous = true;
    return e5_solver.integrate(ode::Problem{E5::Rhs{}, E5::Jac{}}, 0.0, std::span<double>(e5_y), end, {},
                               e5_settings);
  }();
  EXPECT_TRUE(e5.refined);
  EXPECT_FALSE(e5.solves_short);
}

}  // namespace

namespace {

// y' = -(D + u v^T) y: a stiff diagonal D and a coupling through one sum of
// the components, the shape of a mechanism's coefficient read from a sum
// of species.
struct Coupled {
  static constexpr std::size_t n = 6;
  static constexpr std::array<double, n> d{1.0, 10.0, 1e2, 1e3, 1e4, 1e5};
  static constexpr std::array<double, n> u{0.5, 1.0, 2.0, 4.0, 8.0, 16.0};
  static constexpr std::array<double, n> v{1.0, 0.5, 0.25, 1.0, 0.5, 0.25};
  struct Rhs {
    void operator()(double, std::span<const double> y, std::span<double> f) const {
      double vy = 0;
      for (std::size_t j = 0; j < n; ++j) vy += v[j] * y[j];
      for (std::size_t i = 0; i < n; ++i) f[i] = -d[i] * y[i] - u[i] * vy;
    }
  };
  // Dense: every entry of J; band with a low-rank part: J0 = -D in the
  // band, U = -u, V = v beside it.
  struct Jac {
    void operator()(double, std::span<const double>, ode::MatrixRef<double> j) const {
      if (j.low_rank() == 1) {
        for (std::size_t i = 0; i < n; ++i) {
          j(i, i) = -d[i];
          j.low_rank_columns()[i] = -u[i];
          j.low_rank_rows()[i] = v[i];
        }
        return;
      }
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < n; ++k) j(i, k) = (i == k ? -d[i] : 0.0) - u[i] * v[k];
    }
  };
};

std::vector<double> coupled_states(ode::Solver<double> solver, const std::vector<double>& times) {
  std::vector<double> y(Coupled::n, 1.0), states(times.size() * Coupled::n);
  ode::Settings<double> s;
  s.rtol = 1e-9;
  s.atol = 1e-15;
  s.autonomous = true;
  s.refine = ode::Refine::on;
  const auto r = solver.integrate(ode::Problem{Coupled::Rhs{}, Coupled::Jac{}}, 0.0, std::span<double>(y), times,
                                  states, s);
  EXPECT_EQ(r.status, ode::Status::success) << r.message.data();
  return states;
}

// The residual of a refined solve holds J's low-rank part as the factors
// do: the band run with the coupling beside it refines towards the same
// system as the dense run that holds the coupling among its entries.
TEST(Refinement, TheLowRankPartIsInTheResidual) {
  const std::vector<double> times{1e-4, 1e-3, 1e-2, 0.1, 1.0, 3.0};
  const std::vector<double> dense = coupled_states(ode::Solver<double>(Coupled::n, ode::Method::rodas5p), times);
  const std::vector<double> low_rank = coupled_states(
      ode::Solver<double>(Coupled::n, ode::Method::rodas5p, ode::Band{0, 0}, ode::LowRank{1}), times);
  for (std::size_t i = 0; i < dense.size(); ++i)
    EXPECT_NEAR(low_rank[i], dense[i], 1e-12 * std::fabs(dense[i]) + 1e-15) << "entry " << i;
}

}  // namespace
