// The discrete adjoint of the Rosenbrock methods
// (ode/sensitivity/adjoint_solver.hpp) against gradients it has no part in:
// central finite differences of whole runs (a Richardson pair of steps, so
// that the differences' own truncation is far below what is checked), with
// the step sequence held fixed, where the adjoint is the exact gradient of
// the discrete map; finite differences of adaptive runs at tight
// tolerances; A -> B's closed form; and the same gradient on the dense, band
// and sparse storage. The models are written out by hand (hand_models.hpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "hand_models.hpp"
#include "ode/sensitivity/adjoint_solver.hpp"

namespace {

using adjoint_test::In;
using adjoint_test::Out;
using ode::Method;
using ode::sensitivity::RosenbrockAdjoint;

// The model with the integral of w^T y as an added last component: the
// quadrature the method implies, stepped with the state.
template <class Model>
struct WithIntegral {
  Model model;
  std::vector<double> w;
  std::size_t size() const { return model.size() + 1; }
  std::size_t parameter_count() const { return model.parameter_count(); }
  void rhs(double t, In y, Out f) const {
    const std::size_t n = model.size();
    model.rhs(t, y.first(n), f.first(n));
    double s = 0;
    for (std::size_t m = 0; m < n; ++m) s += w[m] * y[m];
    f[n] = s;
  }
  void jacobian(double t, In y, ode::MatrixRef<double> J) const {
    const std::size_t n = model.size();
    model.jacobian(t, y.first(n), J);
    for (std::size_t m = 0; m < n; ++m) J(n, m) = w[m];
  }
  // Only stepped, never differentiated here.
  void hessian_transpose_product(double, In, In, In, Out) const {}
  void parameter_jacobian_transpose(double, In, In, Out) const {}
  void parameter_jacobian_product_transpose(double, In, In, In, Out) const {}
};

// What a gradient is of: g = end . y(T) + integral of integral . y dt.
struct Objective {
  std::vector<double> end, integral;
};

struct Gradient {
  std::vector<double> dy0, dp;
};

// g of the run of `model` from y0 over the step ends `ends`.
template <class Model>
double fixed_run(const Model& model, Method method, std::vector<double> y0, std::span<const double> ends,
                 const Objective& g) {
  const std::size_t n = model.size();
  double value = 0;
  if (!g.integral.empty()) {
    WithIntegral<Model> augmented{model, g.integral};
    y0.push_back(0.0);
    RosenbrockAdjoint<WithIntegral<Model>> run(augmented, method, ode::Dense{}, 4, ends.size());
    EXPECT_EQ(run.run_steps(0.0, y0, ends), 0);
    value += y0[n];
    y0.pop_back();
  } else {
    RosenbrockAdjoint<Model> run(model, method, ode::Dense{}, 4, ends.size());
    EXPECT_EQ(run.run_steps(0.0, y0, ends), 0);
  }
  for (std::size_t m = 0; m < g.end.size(); ++m) value += g.end[m] * y0[m];
  return value;
}

// Central differences of value(x) at steps delta, delta/2 and delta/4,
// combined by Richardson: the truncation falls from delta^2 to delta^6, so
// that a step large against the rounding of value still differentiates
// a strongly nonlinear map.
template <class Value>
double derivative(Value&& value, double x, double delta) {
  auto central = [&](double h) { return (value(x + h) - value(x - h)) / (2 * h); };
  const double d1 = central(delta), d2 = central(delta / 2), d3 = central(delta / 4);
  const double r1 = (4 * d2 - d1) / 3, r2 = (4 * d3 - d2) / 3;
  return (16 * r2 - r1) / 15;
}

// The finite-difference gradient of g over runs of `run(model, y0)`.
template <class Model, class Run>
Gradient differences(const Model& model, const std::vector<double>& y0, Run&& run, double relative,
                     double state_relative, double absolute) {
  Gradient fd;
  for (std::size_t k = 0; k < model.parameter_count(); ++k) {
    fd.dp.push_back(derivative(
        [&](double pk) {
          Model perturbed = model;
          perturbed.p[k] = pk;
          return run(perturbed, y0);
        },
        model.p[k], relative * std::fabs(model.p[k])));
  }
  for (std::size_t m = 0; m < y0.size(); ++m) {
    fd.dy0.push_back(derivative(
        [&](double ym) {
          std::vector<double> y = y0;
          y[m] = ym;
          return run(model, y);
        },
        y0[m], std::fmax(state_relative * std::fabs(y0[m]), absolute)));
  }
  return fd;
}

// Each entry as a normalised sensitivity, x_i dg/dx_i / |g| (x_i the
// parameter or initial value, or the least step for a zero one), within tol
// of its difference: a difference cannot resolve an entry far below the
// rounding of g itself.
void expect_close(const std::vector<double>& got, const std::vector<double>& want,
                  const std::vector<double>& x, double g, double tol, const std::string& what) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_LE(std::fabs(got[i] - want[i]) * x[i], tol * std::fmax(std::fabs(g), std::fabs(want[i] * x[i])))
        << what << " [" << i << "]: " << got[i] << " against " << want[i];
}

// The scales of expect_close.
std::vector<double> magnitudes(const std::vector<double>& x, double least) {
  std::vector<double> out;
  for (const double v : x) out.push_back(std::fmax(std::fabs(v), least));
  return out;
}

template <class Model>
Gradient adjoint_gradient(RosenbrockAdjoint<Model>& adjoint, const Model& model, const Objective& g) {
  Gradient grad{std::vector<double>(model.size()), std::vector<double>(model.parameter_count())};
  EXPECT_EQ(adjoint.gradient(g.end, g.integral, grad.dy0, grad.dp), 0);
  return grad;
}

ode::Settings<double> tight(double rtol) {
  ode::Settings<double> s;
  s.rtol = rtol;
  s.atol = rtol * 1e-4;
  s.autonomous = true;
  return s;
}

// One problem of the table: a model, its start, end and objective.
template <class Model>
struct Problem {
  const char* name;
  Model model;
  std::vector<double> y0;
  double t_end;
  Objective g;
  // Finite-difference steps: relative to a parameter, to an initial value,
  // and the least for an initial value.
  double relative, state_relative, absolute;
};


template <class Model>
void expect_fixed_steps_exact(const Problem<Model>& pr, Method method, std::size_t slots) {
  SCOPED_TRACE(std::string(pr.name) + " " + ode::method_key(method) + " slots " + std::to_string(slots));
  // The step sequence of an adaptive run, then held fixed.
  RosenbrockAdjoint<Model> adjoint(pr.model, method, ode::Dense{}, slots);
  std::vector<double> y = pr.y0;
  ASSERT_TRUE(adjoint.integrate(0.0, y, pr.t_end, tight(1e-6)).ok());
  const std::span<const double> times = adjoint.checkpoints().times();
  const std::vector<double> ends(times.begin() + 1, times.end());
  ASSERT_GT(ends.size(), 10u);
  y = pr.y0;
  ASSERT_EQ(adjoint.run_steps(0.0, y, ends), 0);
  const Gradient grad = adjoint_gradient(adjoint, pr.model, pr.g);
  const Gradient fd = differences(
      pr.model, pr.y0, [&](const Model& m, const std::vector<double>& y0) { return fixed_run(m, method, y0, ends, pr.g); },
      pr.relative, pr.state_relative, pr.absolute);
  const double g = fixed_run(pr.model, method, pr.y0, ends, pr.g);
  expect_close(grad.dp, fd.dp, magnitudes(pr.model.p, 0.0), g, 1e-8, "dg/dp");
  expect_close(grad.dy0, fd.dy0, magnitudes(pr.y0, pr.absolute), g, 1e-8, "dg/dy0");
}

Problem<adjoint_test::Decay> decay() { return {"A -> B", {}, {2.0, 0.5}, 10.0, {{1.0, 0.0}, {}}, 1e-3, 1e-3, 1e-3}; }
Problem<adjoint_test::Robertson> robertson(Objective g) {
  return {"Robertson", {}, {1.0, 0.0, 0.0}, 40.0, std::move(g), 1e-3, 1e-3, 1e-6};
}
Problem<adjoint_test::Oregonator> oregonator(Objective g) {
  return {"Oregonator", {}, {1.0, 2.0, 3.0}, 30.0, std::move(g), 1e-3, 1e-4, 1e-4};
}

TEST(DiscreteAdjoint, IsTheExactGradientOfAFixedStepSequence) {
  for (const Method method : {Method::rodas5p, Method::rodas4, Method::kaps_rentrop}) {
    expect_fixed_steps_exact(decay(), method, 64);
    expect_fixed_steps_exact(robertson({{0.0, 0.0, 1.0}, {}}), method, 64);
    expect_fixed_steps_exact(robertson({{0.0, 1e4, 0.0}, {}}), method, 64);
    expect_fixed_steps_exact(oregonator({{1.0, 0.0, 0.0}, {}}), method, 64);
  }
}

// A model that gives J^T w itself (mass action) is differentiated by it.
TEST(DiscreteAdjoint, IsExactWithTheModelsOwnTransposedJacobian) {
  adjoint_test::MassAction model = adjoint_test::chain(8);
  std::vector<double> y0(model.n, 0.1);
  y0[0] = 1.0;
  Objective g{std::vector<double>(model.n, 0.0), {}};
  g.end[model.n - 1] = 1.0;
  expect_fixed_steps_exact(Problem<adjoint_test::MassAction>{"chain", model, y0, 2.0, g, 1e-3, 1e-3, 1e-3},
                           Method::rodas5p, 4);
}

TEST(DiscreteAdjoint, FewCheckpointsRecomputeTheSameGradient) {
  // Two slots: most of the run is recomputed from them in the sweep.
  expect_fixed_steps_exact(robertson({{0.0, 0.0, 1.0}, {}}), Method::rodas5p, 2);
  expect_fixed_steps_exact(oregonator({{0.0, 1.0, 0.0}, {}}), Method::rodas4, 3);
}

TEST(DiscreteAdjoint, GivesTheIntegralOfTheQuadratureTheMethodImplies) {
  for (const Method method : {Method::rodas5p, Method::kaps_rentrop}) {
    expect_fixed_steps_exact(robertson({{}, {0.0, 1e4, 0.0}}), method, 64);
    expect_fixed_steps_exact(oregonator({{0.0, 0.0, 1.0}, {1.0, 0.0, 0.5}}), method, 64);
  }
}

}  // namespace

namespace {

// g of the solver's own adaptive run.
template <class Model>
double adaptive_run(const Model& model, Method method, std::vector<double> y, double t_end, const Objective& g,
                    double rtol) {
  RosenbrockAdjoint<Model> run(model, method, ode::Dense{});
  EXPECT_TRUE(run.integrate(0.0, y, t_end, tight(rtol)).ok());
  double value = 0;
  for (std::size_t m = 0; m < g.end.size(); ++m) value += g.end[m] * y[m];
  return value;
}

// The adjoint of an adaptive run against differences of adaptive runs, each
// with its own steps: both hold the run's error, the differences that
// error over their step as well, so they agree within a multiple of the
// tolerance (stated: 1e3 rtol as a normalised sensitivity, with steps of
// 1e-3 relative).
template <class Model>
void expect_adaptive_close(const Problem<Model>& pr, Method method, double rtol) {
  SCOPED_TRACE(std::string(pr.name) + " adaptive " + ode::method_key(method));
  RosenbrockAdjoint<Model> adjoint(pr.model, method, ode::Dense{});
  std::vector<double> y = pr.y0;
  ASSERT_TRUE(adjoint.integrate(0.0, y, pr.t_end, tight(rtol)).ok());
  const Gradient grad = adjoint_gradient(adjoint, pr.model, pr.g);
  auto run = [&](const Model& m, const std::vector<double>& y0) {
    return adaptive_run(m, method, y0, pr.t_end, pr.g, rtol);
  };
  const Gradient fd = differences(pr.model, pr.y0, run, 1e-3, 1e-3, pr.absolute);
  const double g = run(pr.model, pr.y0);
  expect_close(grad.dp, fd.dp, magnitudes(pr.model.p, 0.0), g, 1e3 * rtol, "dg/dp");
  expect_close(grad.dy0, fd.dy0, magnitudes(pr.y0, pr.absolute), g, 1e3 * rtol, "dg/dy0");
}

TEST(DiscreteAdjoint, AgreesWithDifferencesOfAdaptiveRuns) {
  expect_adaptive_close(robertson({{0.0, 0.0, 1.0}, {}}), Method::rodas5p, 1e-10);
  expect_adaptive_close(oregonator({{1.0, 0.0, 0.0}, {}}), Method::rodas5p, 1e-10);
  expect_adaptive_close(oregonator({{0.0, 0.0, 1.0}, {}}), Method::rodas4, 1e-10);
}

// A -> B: A(T) = A0 exp(-kT), so dA(T)/dk = -T exp(-kT) A0, dA(T)/dA0 =
// exp(-kT), and B(T) = B0 + A0 (1 - exp(-kT)) the opposite in k.
TEST(DiscreteAdjoint, MatchesTheClosedFormOfAFirstOrderDecay) {
  const double rtol = 1e-10;
  for (const Method method : {Method::rodas5p, Method::rodas4}) {
    for (const double t_end : {0.5, 2.0, 8.0}) {
      adjoint_test::Decay model;
      const double k = model.p[0], a0 = 2.0, decayed = std::exp(-k * t_end);
      RosenbrockAdjoint<adjoint_test::Decay> adjoint(model, method, ode::Dense{});
      std::vector<double> y{a0, 0.5};
      ASSERT_TRUE(adjoint.integrate(0.0, y, t_end, tight(rtol)).ok());
      std::vector<double> dy0(2), dp(1);
      ASSERT_EQ(adjoint.gradient(std::vector<double>{1.0, 0.0}, {}, dy0, dp), 0);
      EXPECT_NEAR(dp[0], -t_end * decayed * a0, 100 * rtol * t_end * decayed * a0) << t_end;
      EXPECT_NEAR(dy0[0], decayed, 100 * rtol * decayed) << t_end;
      EXPECT_EQ(dy0[1], 0.0);
      ASSERT_EQ(adjoint.gradient(std::vector<double>{0.0, 1.0}, {}, dy0, dp), 0);
      EXPECT_NEAR(dp[0], t_end * decayed * a0, 100 * rtol * t_end * decayed * a0) << t_end;
      EXPECT_NEAR(dy0[0], 1 - decayed, 100 * rtol) << t_end;
      EXPECT_NEAR(dy0[1], 1.0, 100 * rtol) << t_end;
    }
  }
}

// Every position a mass-action model's Jacobian writes.
std::vector<ode::linalg::SparsePosition> pattern_of(const adjoint_test::MassAction& m) {
  std::vector<ode::linalg::SparsePosition> out;
  for (const auto& r : m.reactions)
    adjoint_test::MassAction::each_species(r, [&](int row, double) {
      out.push_back({static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(r.a)});
      if (r.b != adjoint_test::MassAction::none)
        out.push_back({static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(r.b)});
    });
  return out;
}

TEST(DiscreteAdjoint, DenseBandAndSparseStorageGiveTheSameGradient) {
  const adjoint_test::MassAction model = adjoint_test::chain(14);
  std::vector<double> y0(model.n, 0.0);
  y0[0] = 1.0;
  y0[1] = 0.3;
  const double t_end = 2.0;
  RosenbrockAdjoint<adjoint_test::MassAction> dense(model, Method::rodas5p, ode::Dense{}, 8);
  std::vector<double> y = y0;
  ASSERT_TRUE(dense.integrate(0.0, y, t_end, tight(1e-7)).ok());
  const std::span<const double> times = dense.checkpoints().times();
  const std::vector<double> ends(times.begin() + 1, times.end());
  const Objective g{std::vector<double>(model.n, 0.0), std::vector<double>(model.n, 0.0)};
  Objective last = g;
  last.end[model.n - 1] = 1.0;
  last.integral[model.n / 2] = 1.0;

  auto gradient_on = [&](RosenbrockAdjoint<adjoint_test::MassAction>& adjoint) {
    std::vector<double> x = y0;
    EXPECT_EQ(adjoint.run_steps(0.0, x, ends), 0);
    return adjoint_gradient(adjoint, model, last);
  };
  const Gradient want = gradient_on(dense);
  RosenbrockAdjoint<adjoint_test::MassAction> band(model, Method::rodas5p, ode::Band{2, 1}, 8);
  RosenbrockAdjoint<adjoint_test::MassAction> sparse(model, Method::rodas5p, ode::Sparse(pattern_of(model)), 8);
  for (auto* adjoint : {&band, &sparse}) {
    const Gradient got = gradient_on(*adjoint);
    for (std::size_t k = 0; k < want.dp.size(); ++k)
      EXPECT_NEAR(got.dp[k], want.dp[k], 1e-12 * std::fmax(1.0, std::fabs(want.dp[k]))) << "dp " << k;
    for (std::size_t m = 0; m < want.dy0.size(); ++m)
      EXPECT_NEAR(got.dy0[m], want.dy0[m], 1e-12 * std::fmax(1.0, std::fabs(want.dy0[m]))) << "dy0 " << m;
  }
  // The chain's gradient is not trivially zero: every parameter acts on the end.
  for (std::size_t k = 0; k < want.dp.size(); ++k) EXPECT_NE(want.dp[k], 0.0) << k;
}

// The sweep recomputes the run's steps from its checkpoints: those steps
// are the solver's own (the same J, shift and stages), up to the rounding
// of h as the difference of the recorded times.
TEST(DiscreteAdjoint, RecomputesTheStepsTheSolverTook) {
  for (const Method method : {Method::rodas5p, Method::rodas4, Method::kaps_rentrop}) {
    const adjoint_test::Oregonator model;
    RosenbrockAdjoint<adjoint_test::Oregonator> adjoint(model, method, ode::Dense{});
    std::vector<double> run{1.0, 2.0, 3.0};
    ASSERT_TRUE(adjoint.integrate(0.0, run, 30.0, tight(1e-8)).ok());
    const std::span<const double> times = adjoint.checkpoints().times();
    const std::vector<double> ends(times.begin() + 1, times.end());
    std::vector<double> again{1.0, 2.0, 3.0};
    ASSERT_EQ(adjoint.run_steps(0.0, again, ends), 0);
    for (std::size_t m = 0; m < run.size(); ++m)
      EXPECT_NEAR(again[m], run[m], 1e-11 * std::fabs(run[m])) << ode::method_key(method) << " " << m;
  }
}

TEST(DiscreteAdjoint, RefusesWhatItCannotDifferentiate) {
  const adjoint_test::Robertson model;
  std::vector<double> y{1.0, 0.0, 0.0}, dy0(3), dp(3);
  RosenbrockAdjoint<adjoint_test::Robertson> w_method(model, Method::ros34pw2, ode::Dense{});
  EXPECT_EQ(w_method.integrate(0.0, y, 1.0, tight(1e-6)).status, ode::Status::bad_argument);
  EXPECT_EQ(w_method.gradient(std::vector<double>{1.0, 0.0, 0.0}, {}, dy0, dp), -1);
  const double ends[] = {0.5, 1.0};
  EXPECT_EQ(w_method.run_steps(0.0, y, ends), -1);
  EXPECT_EQ(w_method.gradient(std::vector<double>{1.0, 0.0, 0.0}, {}, dy0, dp), -1);
  RosenbrockAdjoint<adjoint_test::Robertson> rodas(model, Method::rodas5p, ode::Dense{});
  ode::Settings<double> clipped = tight(1e-6);
  const std::size_t all[] = {0, 1, 2};
  clipped.non_negative = all;
  EXPECT_EQ(rodas.integrate(0.0, y, 1.0, clipped).status, ode::Status::bad_argument);
  EXPECT_EQ(rodas.gradient(std::vector<double>{1.0, 0.0, 0.0}, {}, dy0, dp), -1);
  ode::Settings<double> timed = tight(1e-6);
  timed.autonomous = false;
  EXPECT_EQ(rodas.integrate(0.0, y, 1.0, timed).status, ode::Status::bad_argument);
  EXPECT_EQ(rodas.gradient(std::vector<double>{1.0, 0.0, 0.0}, {}, dy0, dp), -1);
  // A run it takes, then weights of the wrong size.
  ASSERT_TRUE(rodas.integrate(0.0, y, 1.0, tight(1e-6)).ok());
  EXPECT_EQ(rodas.gradient(std::vector<double>{1.0, 0.0, 0.0}, {}, dy0, dp), 0);
  EXPECT_EQ(rodas.gradient(std::vector<double>{1.0, 0.0}, {}, dy0, dp), -1);
  std::vector<double> short_dp(2);
  EXPECT_EQ(rodas.gradient(std::vector<double>{1.0, 0.0, 0.0}, {}, dy0, short_dp), -1);
}

}  // namespace
