// The sparse linear system on mechanisms' Jacobian patterns: POLLU's and a
// generated 200-species one. The sparse LU of d*I - J at the initial state
// solves what the dense LU solves; a solver run with ode::Sparse, with the
// analytic Jacobian and with finite differences, ends where the dense run
// ends; a pattern entry outside the system is a bad argument.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/mechanism_generator.hpp"
#include "mech/compiled.hpp"
#include "mech/parse.hpp"
#include "ode/solver.hpp"

namespace {

struct Loaded {
  std::optional<mech::Mechanism> mechanism;
  std::optional<mech::Compiled> compiled;
  std::vector<double> k;
};

void load(Loaded& m, const std::string& text, const std::string& name) {
  auto parsed = mech::parse(text, name);
  ASSERT_TRUE(parsed.ok()) << name;
  m.mechanism.emplace(std::move(*parsed.mechanism));
  m.compiled.emplace(*m.mechanism);
  m.k.resize(m.compiled->reaction_count());
  ASSERT_EQ(m.compiled->rate_coefficients(m.mechanism->temperature(), {}, m.k), "");
  if (!m.mechanism->fixed_species().empty()) m.compiled->apply_fixed(m.mechanism->fixed_values(), m.k);
}

std::string read_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::string text;
  if (!f) return text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, got);
  std::fclose(f);
  return text;
}

struct Source {
  const char* name;
  std::size_t species;  // 0: the example file of that name
};
const Source sources[] = {{"pollu.eqn", 0}, {"generated", 200}};

void load_source(Loaded& m, const Source& s) {
  if (s.species == 0) return load(m, read_file(std::string(MECHANISMS_DIR) + "/" + s.name), s.name);
  support::GeneratedSize size;
  size.species = s.species;
  size.reactions = 3 * s.species;
  load(m, support::generated_mechanism(size), s.name);
}

// The initial state, every species at least a little above zero (so that
// every entry of the pattern is in play).
std::vector<double> start_of(const Loaded& m) {
  std::vector<double> y(m.mechanism->initial_values().begin(), m.mechanism->initial_values().end());
  for (double& v : y) v = std::max(v, 1e-3);
  return y;
}

TEST(SparseSystemOnMechanisms, SolvesWhatTheDenseLuSolves) {
  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    Loaded m;
    load_source(m, s);
    const std::size_t n = m.compiled->species_count();
    const auto pattern = ode::Sparse(m.compiled->jacobian_pattern()).pattern;
    ode::linalg::LinearSystem<double> sparse(ode::linalg::SparseSystem<double>(n, pattern.data(), pattern.size()));
    ode::linalg::LinearSystem<double> dense{ode::linalg::DenseSystem<double>(n)};
    std::vector<double> sj(sparse.jacobian_size(), 0.0), sl(sparse.lu_size()), dj(dense.jacobian_size(), 0.0),
        dl(dense.lu_size()), sink(1);
    std::vector<int> piv(n);
    sparse.bind(sj.data(), sl.data(), nullptr);
    dense.bind(dj.data(), dl.data(), piv.data());
    const std::vector<double> y = start_of(m);
    m.compiled->jacobian(m.k, y, ode::MatrixRef<double>(sj.data(), sparse.entries(), sink.data()));
    m.compiled->jacobian(m.k, y, ode::MatrixRef<double>(dj.data(), dense.entries(), sink.data()));
    EXPECT_EQ(sink[0], 0.0) << "the analytic Jacobian wrote outside its pattern";
    for (const double h : {1e-6, 1e-2, 10.0}) {
      const double d = 1.0 / (0.25 * h);
      sparse.build(d);
      dense.build(d);
      ASSERT_EQ(sparse.factor(), 0) << h;
      ASSERT_EQ(dense.factor(), 0) << h;
      std::vector<double> xs(n), xd(n);
      for (std::size_t i = 0; i < n; ++i) xs[i] = xd[i] = std::cos(static_cast<double>(i));
      sparse.solve(xs.data());
      dense.solve(xd.data());
      double scale = 0;
      for (const double v : xd) scale = std::max(scale, std::fabs(v));
      for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(xs[i], xd[i], 1e-9 * scale) << "h = " << h << ", row " << i;
    }
  }
}

struct Outcome {
  std::vector<double> y;
  ode::Result<double> result;
};

Outcome run(const Loaded& m, ode::Solver<double>& solver, bool analytic) {
  const std::size_t n = m.compiled->species_count();
  const mech::Compiled& c = *m.compiled;
  const std::vector<double>& k = m.k;
  auto rhs = [&](double, std::span<const double> y, std::span<double> f) { c.rhs(k, y, f); };
  auto jac = [&](double, std::span<const double> y, ode::MatrixRef<double> J) { c.jacobian(k, y, J); };
  Outcome r;
  r.y = start_of(m);
  const double times[] = {1.0};
  ode::Settings<> s;
  s.rtol = 1e-6;
  s.atol = 1e-12;
  s.autonomous = true;
  r.result = analytic ? solver.integrate(ode::Problem{rhs, jac}, 0.0, std::span<double>(r.y),
                                         std::span<const double>(times), {}, s)
                      : solver.integrate(ode::Problem{rhs}, 0.0, std::span<double>(r.y),
                                         std::span<const double>(times), {}, s);
  EXPECT_EQ(r.y.size(), n);
  return r;
}

TEST(SparseSystemOnMechanisms, SolverRunEndsWhereTheDenseRunEnds) {
  for (const Source& s : sources) {
    Loaded m;
    load_source(m, s);
    const std::size_t n = m.compiled->species_count();
    for (const bool analytic : {true, false}) {
      SCOPED_TRACE(testing::Message() << s.name << (analytic ? ", analytic" : ", finite differences"));
      ode::Solver<double> dense(n, ode::Method::rodas5p);
      ode::Solver<double> sparse(n, ode::Method::rodas5p, ode::Sparse(m.compiled->jacobian_pattern()));
      const Outcome a = run(m, dense, analytic), b = run(m, sparse, analytic);
      ASSERT_TRUE(a.result.ok()) << a.result.message.data();
      ASSERT_TRUE(b.result.ok()) << b.result.message.data();
      EXPECT_GT(b.result.stats.lu_decompositions, 0);
      for (std::size_t i = 0; i < n; ++i)
        EXPECT_NEAR(b.y[i], a.y[i], 1e-5 * std::fabs(a.y[i]) + 1e-10) << "species " << i;
      // The steps agree to the rounding of the linear solves: nearly the same count.
      EXPECT_LE(std::abs(a.result.stats.steps - b.result.stats.steps), 2 + a.result.stats.steps / 20);
    }
  }
}

// A structure worked out once (as a mechanism's runner does when it
// weighs the storages) makes the same solver as its pattern: the same bits;
// one made for another n is refused.
TEST(SparseSystemOnMechanisms, AStructureMadeOnceRunsAsItsPattern) {
  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    Loaded m;
    load_source(m, s);
    const std::size_t n = m.compiled->species_count();
    const ode::Sparse from_pattern(m.compiled->jacobian_pattern());
    const auto structure = std::make_shared<const ode::linalg::SparseLu>(
        ode::linalg::SparsePattern(n, from_pattern.pattern.data(), from_pattern.pattern.size()));
    ode::Solver<double> a(n, ode::Method::rodas5p, from_pattern), b(n, ode::Method::rodas5p, ode::Sparse(structure));
    const Outcome x = run(m, a, true), y = run(m, b, true);
    ASSERT_TRUE(y.result.ok()) << y.result.message.data();
    EXPECT_EQ(x.result.stats.steps, y.result.stats.steps);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(x.y[i], y.y[i]) << "species " << i;
    ode::Solver<double> wrong(n + 1, ode::Method::rodas5p, ode::Sparse(structure));
    std::vector<double> state(n + 1, 1.0);
    const double times[] = {1.0};
    auto rhs = [](double, std::span<const double> u, std::span<double> f) {
      for (std::size_t i = 0; i < u.size(); ++i) f[i] = -u[i];
    };
    EXPECT_EQ(wrong.integrate(ode::Problem{rhs}, 0.0, std::span<double>(state), std::span<const double>(times), {})
                  .status,
              ode::Status::bad_argument);
  }
}

TEST(SparseSystemOnMechanisms, PatternOutsideTheSystemIsABadArgument) {
  ode::Solver<double> solver(3, ode::Method::rodas5p,
                             ode::Sparse(std::vector<ode::linalg::SparsePosition>{{0, 1}, {3, 0}}));
  auto rhs = [](double, std::span<const double> y, std::span<double> f) {
    for (std::size_t i = 0; i < 3; ++i) f[i] = -y[i];
  };
  std::vector<double> y{1, 1, 1};
  const double times[] = {1.0};
  const auto r = solver.integrate(ode::Problem{rhs}, 0.0, std::span<double>(y), std::span<const double>(times), {});
  EXPECT_EQ(r.status, ode::Status::bad_argument);
  EXPECT_NE(std::string(r.message.data()).find("sparse pattern"), std::string::npos) << r.message.data();
}

}  // namespace
