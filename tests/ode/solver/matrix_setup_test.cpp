// The matrix setup and what the driver does when the iteration matrix is
// singular: one exact zero pivot is retried with a cut step, a matrix that
// stays singular ends the run at its last accepted point. Then the setup's
// reuse of Jacobians and factors, its counts checked against what happened
// to the factors' storage and against the model's own count of its
// Jacobian's calls.
#include "ode/solver.hpp"
#include "ode/solver/matrix_setup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Span = std::span<const double>;
using Out = std::span<double>;

// y1' = 8 y1 from y1 = 0 (it stays 0) and y2' = -y2, J = diag(8, -1):
// Rodas4 (gamma = 1/4) at h = 1/2 builds 8 - J_11 = 0, an exact zero pivot;
// at the cut step h/4 the shift is 32.
TEST(SingularMatrix, OneZeroPivotIsRetriedOnceWithACutThenTheRunSucceeds) {
  const auto rhs = [](double, Span y, Out f) {
    f[0] = 8.0 * y[0];
    f[1] = -y[1];
  };
  const auto jac = [](double, Span, ode::MatrixRef<double> J) {
    J(0, 0) = 8.0;
    J(1, 1) = -1.0;
  };
  ode::Solver<> solver(2, ode::Method::rodas4);
  std::vector<double> y{0.0, 1.0};
  const std::vector<double> times{0.5};
  ode::Settings<> s;
  s.first_step = 0.5;
  s.rtol = 1e-6;
  s.atol = 1e-10;
  std::vector<double> accepted_ends;
  const auto r = solver.integrate(ode::Problem{rhs, jac}, 0.0, Out(y), Span(times), {}, s, {},
                                  [&](const ode::StepView<double>& v) {
                                    accepted_ends.push_back(v.t());
                                    return true;
                                  });
  ASSERT_EQ(r.status, ode::Status::success) << r.message.data();
  EXPECT_EQ(y[0], 0.0);
  EXPECT_NEAR(y[1], std::exp(-0.5), 1e-6);
  ASSERT_FALSE(accepted_ends.empty());
  EXPECT_EQ(accepted_ends.front(), 0.125);  // 0.5 cut by a quarter, once
  EXPECT_EQ(r.stats.steps, r.stats.accepted + r.stats.rejected);
  EXPECT_EQ(r.stats.rejected, 1);
  // The retry solved with the Jacobian of t = 0 (no second one there), and
  // each attempt factorised, the singular one included.
  EXPECT_EQ(r.stats.jac_evals, r.stats.accepted);
  EXPECT_EQ(r.stats.lu_decompositions, r.stats.steps);
}

// y' = -y with J = -I until t = 0.5; from there J = a [1 1; 1 1] with
// a = 1e300: a - d rounds to a for every shift d the cut steps reach, so
// the second pivot (a - d) - a is exactly 0 however small the step.
TEST(SingularMatrix, AMatrixSingularAtEveryCutEndsTheRunAtTheLastAcceptedPoint) {
  const auto rhs = [](double, Span y, Out f) {
    f[0] = -y[0];
    f[1] = -y[1];
  };
  const auto jac = [](double t, Span, ode::MatrixRef<double> J) {
    const bool broken = t >= 0.5;
    for (std::size_t i = 0; i < 2; ++i)
      for (std::size_t j = 0; j < 2; ++j) J(i, j) = broken ? 1e300 : (i == j ? -1.0 : 0.0);
  };
  for (const ode::Method method : {ode::Method::rodas4, ode::Method::rodas5p}) {
    ode::Solver<> solver(2, method);
    std::vector<double> y{1.0, 2.0};
    const std::vector<double> times{2.0};
    ode::Settings<> s;
    s.max_step = 0.1;
    double last_t = 0;
    std::vector<double> last_state;
    const auto r = solver.integrate(ode::Problem{rhs, jac}, 0.0, Out(y), Span(times), {}, s, {},
                                    [&](const ode::StepView<double>& v) {
                                      last_t = v.t();
                                      last_state.assign(v.state().begin(), v.state().end());
                                      return true;
                                    });
    const char* name = ode::method_key(method);
    ASSERT_EQ(r.status, ode::Status::singular_matrix) << name;
    EXPECT_GE(last_t, 0.5) << name;
    EXPECT_LT(last_t, 0.6) << name;
    EXPECT_EQ(r.t, last_t) << name;
    EXPECT_EQ(y, last_state) << name;
    EXPECT_NEAR(y[0], std::exp(-last_t), 1e-5) << name;
    char expected[96];
    std::snprintf(expected, sizeof expected, "singular iteration matrix at t = %.17g however small",
                  last_t);
    EXPECT_EQ(std::string(r.message.data()).rfind(expected, 0), 0u) << r.message.data();
    EXPECT_EQ(r.stats.steps, r.stats.accepted + r.stats.rejected) << name;
  }
}

// The setup on a dense 3 x 3 system, step by step, as a method that
// tolerates an old J sees it. After each prepare() the factors' storage has
// changed exactly when a factorisation was counted, and the factors solve
// the system of the shift they were made for.
struct Bench {
  static constexpr std::size_t N = 3;
  double jac[N * N] = {-2.0, 1.0, 0.0, 1.0, -3.0, 0.5, 0.0, 0.25, -4.0};
  double lu[N * N] = {}, before[N * N] = {};
  int piv[N] = {};
  ode::linalg::LinearSystem<double> system{ode::linalg::DenseSystem<double>(N)};
  ode::Stats stats;
  Bench() { system.bind(jac, lu, piv); }

  // prepare(d) and whether the factors changed.
  bool factorised_by(ode::detail::MatrixSetup<double>& setup, double d) {
    std::copy(lu, lu + N * N, before);
    const long counted = stats.lu_decompositions;
    EXPECT_EQ(setup.prepare(d), 0);
    const bool changed = !std::equal(lu, lu + N * N, before);
    EXPECT_EQ(stats.lu_decompositions - counted, changed ? 1 : 0) << "at d = " << d;
    return changed;
  }
  // The factors solve (d I - J) x = b for this d.
  void expect_factors_of(double d) const {
    const double x[N] = {1.0, -2.0, 0.5};
    double b[N];
    for (std::size_t i = 0; i < N; ++i) {
      b[i] = d * x[i];
      for (std::size_t j = 0; j < N; ++j) b[i] -= jac[i + j * N] * x[j];
    }
    system.solve(b);
    for (std::size_t i = 0; i < N; ++i) EXPECT_NEAR(b[i], x[i], 1e-13) << "d = " << d;
  }
};

TEST(MatrixSetup, AnOldJacobianAndNearbyFactorsServeAMethodThatToleratesThem) {
  Bench b;
  ode::detail::MatrixSetup<double> setup(b.system, true, b.stats);
  ASSERT_TRUE(setup.jacobian_due());
  setup.jacobian_formed();
  EXPECT_TRUE(b.factorised_by(setup, 10.0));
  b.expect_factors_of(10.0);
  setup.step_accepted();
  EXPECT_FALSE(setup.jacobian_due());
  EXPECT_FALSE(b.factorised_by(setup, 12.0));  // within the ratio: kept
  b.expect_factors_of(10.0);
  setup.step_accepted();
  EXPECT_TRUE(b.factorised_by(setup, 20.0));  // beyond it: rebuilt from the kept J
  b.expect_factors_of(20.0);
  // A rejection with an old J: a fresh one, and factors for the new shift.
  setup.step_rejected();
  EXPECT_TRUE(setup.jacobian_due());
  setup.jacobian_formed();
  EXPECT_TRUE(b.factorised_by(setup, 21.0));
  b.expect_factors_of(21.0);
  for (long k = 0; k < ode::detail::MAX_JACOBIAN_AGE; ++k) {
    EXPECT_FALSE(setup.jacobian_due()) << k;
    setup.step_accepted();
  }
  EXPECT_TRUE(setup.jacobian_due());
  EXPECT_EQ(b.stats.lu_decompositions, 3);
}

TEST(MatrixSetup, AMethodThatNeedsTheExactJacobianGetsItAtEveryPointAndItsOwnShift) {
  Bench b;
  ode::detail::MatrixSetup<double> setup(b.system, false, b.stats);
  ASSERT_TRUE(setup.jacobian_due());
  setup.jacobian_formed();
  EXPECT_TRUE(b.factorised_by(setup, 10.0));
  EXPECT_TRUE(b.factorised_by(setup, 10.5));  // any other shift: rebuilt
  b.expect_factors_of(10.5);
  EXPECT_FALSE(b.factorised_by(setup, 10.5));  // the same matrix again: nothing to do
  setup.step_rejected();
  EXPECT_FALSE(setup.jacobian_due());  // J is of this point already
  setup.step_accepted();
  EXPECT_TRUE(setup.jacobian_due());
  b.jac[0] = -2.5;  // the Jacobian of the new point
  setup.jacobian_formed();
  EXPECT_TRUE(b.factorised_by(setup, 10.5));  // a new J, the same shift: refactorised
  b.expect_factors_of(10.5);
  EXPECT_EQ(b.stats.lu_decompositions, 3);
}

// J = diag(8, -3, -4): 8 I - J has a zero column. Found with a kept J, the
// singular matrix asks for a fresh J; with one of this point, only for a
// smaller step.
TEST(MatrixSetup, ASingularMatrixFromAnOldJacobianAsksForAFreshOne) {
  for (const bool tolerates : {true, false}) {
    Bench b;
    std::fill(b.jac, b.jac + Bench::N * Bench::N, 0.0);
    b.jac[0] = 8.0, b.jac[4] = -3.0, b.jac[8] = -4.0;
    ode::detail::MatrixSetup<double> setup(b.system, tolerates, b.stats);
    setup.jacobian_formed();
    EXPECT_EQ(setup.prepare(20.0), 0);
    if (tolerates) setup.step_accepted();  // J is now an old one
    EXPECT_NE(setup.prepare(8.0), 0) << tolerates;
    EXPECT_EQ(setup.jacobian_due(), tolerates);
    EXPECT_EQ(b.stats.lu_decompositions, 2);  // the failed one was made too
    EXPECT_EQ(setup.prepare(32.0), 0);  // the cut step's shift: new factors, not the failed ones
    b.expect_factors_of(32.0);
  }
}

// y' = -k (y - cos t) - sin t per component (closed form below), with a
// Jacobian that counts its calls.
struct Relax {
  std::vector<double> k;
  long* calls;
  void operator()(double t, Span y, Out f) const {
    for (std::size_t i = 0; i < y.size(); ++i) f[i] = -k[i] * (y[i] - std::cos(t)) - std::sin(t);
  }
  double exact(std::size_t i, double t, double y0) const {
    return std::cos(t) + (y0 - 1.0) * std::exp(-k[i] * t);
  }
};

// In every storage: the setup works on the linear system's face alone.
ode::Solver<> w_solver(ode::Storage storage) {
  const ode::Method m = ode::Method::ros34pw2;
  switch (storage) {
    case ode::Storage::band: return ode::Solver<>(3, m, ode::Band{0, 0});
    case ode::Storage::sparse:
      return ode::Solver<>(3, m, ode::Sparse(std::vector<ode::linalg::SparsePosition>{}));
    default: return ode::Solver<>(3, m);
  }
}

TEST(MatrixSetup, TheWMethodKeepsJacobiansAndFactorsAndCountsWhatItDid) {
  for (const ode::Storage storage : {ode::Storage::dense, ode::Storage::band, ode::Storage::sparse}) {
    long calls = 0;
    const Relax model{{1.0, 100.0, 1e4}, &calls};
    const auto jac = [&model](double, Span, ode::MatrixRef<double> J) {
      ++*model.calls;
      for (std::size_t i = 0; i < 3; ++i) J(i, i) = -model.k[i];
    };
    ode::Solver<> solver = w_solver(storage);
    ASSERT_EQ(solver.storage(), storage);
    std::vector<double> y{2.0, 0.0, 3.0};
    const std::vector<double> times{10.0};
    ode::Settings<> s;
    s.rtol = 1e-6;
    s.atol = 1e-9;
    const auto r = solver.integrate(ode::Problem{model, jac}, 0.0, Out(y), Span(times), {}, s);
    ASSERT_TRUE(r.ok()) << r.message.data();
    EXPECT_EQ(r.method, ode::Method::ros34pw2);
    EXPECT_EQ(r.storage, storage);
    const double y0[] = {2.0, 0.0, 3.0};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(y[i], model.exact(i, 10.0, y0[i]), 1e-4) << i;
    EXPECT_EQ(r.stats.jac_evals, calls);
    EXPECT_LT(r.stats.jac_evals, r.stats.accepted);        // Jacobians kept over steps
    EXPECT_LT(r.stats.lu_decompositions, r.stats.steps);   // factors kept over steps
    EXPECT_GE(r.stats.lu_decompositions, r.stats.jac_evals);  // each new J factorised
  }
}

}  // namespace
