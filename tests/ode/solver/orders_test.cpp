// Measured orders of every method of the face on a non-autonomous problem
// with a closed form, so that the df/dt weights take part:
//   y1' = cos(t) y1            y1 = exp(sin t)
//   y2' = -3 (y2 - sin t) + cos t   y2 = sin t + exp(-3 t)
//   y3' = -y3^2                y3 = 1 / (1 + t)
// One step of size h from the exact state at t0 = 0.3, for h, h/2, h/4: the
// local errors of the solution, of the embedded solution (solution less the
// error estimate) and of the continuous extension at theta = 0.4 fall as
// h^(p+1), h^(p_embedded+1) and h^(p_dense+1). The Rosenbrock methods run
// through the kernel the program's stepper runs; the seed's table also at
// float, as the program uses it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>

#include "ode/linalg/dense_system.hpp"
#include "ode/solver/cash_karp_attempt.hpp"
#include "ode/solver/kaps_rentrop_table.hpp"
#include "ode/solver/rodas4_table.hpp"
#include "ode/solver/rodas5p_table.hpp"
#include "ode/solver/ros34pw2_table.hpp"
#include "ode/solver/rosenbrock_kernel.hpp"

namespace {

constexpr std::size_t N = 3;
constexpr double T0 = 0.3;

void exact(double t, double* y) {
  y[0] = std::exp(std::sin(t));
  y[1] = std::sin(t) + std::exp(-3.0 * t);
  y[2] = 1.0 / (1.0 + t);
}

template <class Real>
void rhs(Real t, const Real* y, Real* f) {
  const double td = t;
  f[0] = static_cast<Real>(std::cos(td) * y[0]);
  f[1] = static_cast<Real>(-3.0 * (y[1] - std::sin(td)) + std::cos(td));
  f[2] = static_cast<Real>(-static_cast<double>(y[2]) * y[2]);
}

template <class Real>
void jacobian(Real t, const Real* y, Real* jac, Real* ft) {
  const double td = t;
  for (std::size_t i = 0; i < N * N; ++i) jac[i] = 0;
  jac[0 + 0 * N] = static_cast<Real>(std::cos(td));
  jac[1 + 1 * N] = -3;
  jac[2 + 2 * N] = static_cast<Real>(-2.0 * y[2]);
  ft[0] = static_cast<Real>(-std::sin(td) * y[0]);
  ft[1] = static_cast<Real>(3.0 * std::cos(td) - std::sin(td));
  ft[2] = 0;
}

struct Errors {
  double solution, embedded, dense;
};

double max_diff(const double* a, const double* exact_values) {
  double worst = 0.0;
  for (std::size_t i = 0; i < N; ++i) worst = std::fmax(worst, std::fabs(a[i] - exact_values[i]));
  return worst;
}

// A matrix and a df/dt that have nothing to do with the problem, in place
// of the Jacobian's: what a W-method must keep its order with.
template <class Real>
void arbitrary_matrix(Real* jac, Real* ft) {
  const double m[N * N] = {0.7, -1.3, 0.2, 0.5, 2.0, -0.4, 1.1, 0.3, -0.9};
  for (std::size_t i = 0; i < N * N; ++i) jac[i] = static_cast<Real>(m[i]);
  for (std::size_t i = 0; i < N; ++i) ft[i] = static_cast<Real>(0.6 - 0.5 * static_cast<double>(i));
}

// One step of a Rosenbrock table at storage Real, with the exact Jacobian
// or with the arbitrary matrix.
template <class Real, const auto& T, bool ARBITRARY = false>
Errors rosenbrock_step(double h) {
  using Table = std::decay_t<decltype(T)>;
  double y0d[N];
  exact(T0, y0d);
  Real y0[N], f0[N], ft[N], ystage[N], fstage[N], k[Table::stages * N], ynew[N], err[N];
  Real jac[N * N], lu[N * N], terms[Table::dense_terms * N];
  int piv[N];
  for (std::size_t i = 0; i < N; ++i) y0[i] = static_cast<Real>(y0d[i]);
  const Real t0 = static_cast<Real>(T0), hr = static_cast<Real>(h);
  rhs(t0, y0, f0);
  if constexpr (ARBITRARY)
    arbitrary_matrix(jac, ft);
  else
    jacobian(t0, y0, jac, ft);
  ode::linalg::DenseSystem<Real> linear(N);
  linear.bind(jac, lu, piv);
  const ode::kernel::Attempt<Real> w{y0, f0, ft, ystage, fstage, k, ynew, err};
  linear.build(ode::kernel::iteration_shift(static_cast<double>(hr), ode::kernel::coeff<Real>(T.gamma)));
  EXPECT_EQ(linear.factor(), 0);
  ode::kernel::rosenbrock_attempt<Real, T>(linear, rhs<Real>, t0, hr, N, w);
  ode::kernel::rosenbrock_dense_terms<Real, T>(N, k, terms);

  const double t1 = static_cast<double>(t0) + static_cast<double>(hr);
  const double theta = 0.4;
  double y1x[N], ymx[N], sol[N], emb[N], mid[N];
  exact(t1, y1x);
  exact(static_cast<double>(t0) + theta * static_cast<double>(hr), ymx);
  for (std::size_t i = 0; i < N; ++i) {
    sol[i] = ynew[i];
    emb[i] = static_cast<double>(ynew[i]) - err[i];
    mid[i] = ode::kernel::rosenbrock_dense_value<Real, Table::dense_terms>(theta, y0[i], ynew[i],
                                                                          terms, N, i);
  }
  return {max_diff(sol, y1x), max_diff(emb, y1x), max_diff(mid, ymx)};
}

Errors cash_karp_step(double h) {
  double y0[N], f0[N], ystage[N], k[5 * N], ynew[N], err[N], f1[N], terms[2 * N];
  exact(T0, y0);
  rhs(T0, y0, f0);
  ode::kernel::cash_karp_attempt<double>(rhs<double>, T0, h, N, y0, f0, ystage, k, ynew, err);
  rhs(T0 + h, ynew, f1);
  ode::kernel::cash_karp_dense_terms<double>(N, h, y0, f0, ynew, f1, terms);
  const double theta = 0.4;
  double y1x[N], ymx[N], emb[N], mid[N];
  exact(T0 + h, y1x);
  exact(T0 + theta * h, ymx);
  for (std::size_t i = 0; i < N; ++i) {
    emb[i] = ynew[i] - err[i];
    mid[i] = ode::kernel::rosenbrock_dense_value<double, 2>(theta, y0[i], ynew[i], terms, N, i);
  }
  return {max_diff(ynew, y1x), max_diff(emb, y1x), max_diff(mid, ymx)};
}

struct OrderCase {
  const char* name;
  Errors (*step)(double);
  double h;  // largest step; errors at h, h/2, h/4 must stay above rounding
  int order, embedded_order, dense_order;
};

const OrderCase CASES[] = {
    {"rodas5p", rosenbrock_step<double, ode::rodas5p_table>, 0.05, 5, 4, 4},
    {"rodas4", rosenbrock_step<double, ode::rodas4_table>, 0.05, 4, 3, 3},
    {"kaps_rentrop", rosenbrock_step<double, ode::kaps_rentrop_table>, 0.05, 4, 3, 2},
    {"ros34pw2", rosenbrock_step<double, ode::ros34pw2_table>, 0.05, 3, 2, 2},
    {"cash_karp", cash_karp_step, 0.05, 5, 4, 3},
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

// log2 of the error ratio from h to h/4, per halving.
double slope(double e1, double e3) { return 0.5 * std::log2(e1 / e3); }

class LocalOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(LocalOrder, SolutionEmbeddedAndDenseOutput) {
  const OrderCase& c = GetParam();
  const Errors a = c.step(c.h), d = c.step(c.h / 4);
  const double p_sol = slope(a.solution, d.solution);
  const double p_emb = slope(a.embedded, d.embedded);
  const double p_den = slope(a.dense, d.dense);
  std::printf("%s: local orders solution %.2f, embedded %.2f, dense %.2f\n", c.name, p_sol, p_emb,
              p_den);
  EXPECT_NEAR(p_sol, c.order + 1, 0.4) << c.name;
  EXPECT_NEAR(p_emb, c.embedded_order + 1, 0.4) << c.name;
  EXPECT_NEAR(p_den, c.dense_order + 1, 0.4) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Methods, LocalOrder, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The same with the arbitrary matrix in place of J: the W-method keeps its
// orders; a method that needs the exact J falls to order 1 (its b Gamma 1 is
// not 0), which is what makes the W-method's result mean something. The
// embedded solution and the extension are held to at least their orders.
const OrderCase ARBITRARY_MATRIX_CASES[] = {
    {"ros34pw2", rosenbrock_step<double, ode::ros34pw2_table, true>, 0.05, 3, 2, 2},
    {"rodas4", rosenbrock_step<double, ode::rodas4_table, true>, 0.05, 1, 1, 1},
};

class LocalOrderWithAnyMatrix : public ::testing::TestWithParam<OrderCase> {};

TEST_P(LocalOrderWithAnyMatrix, SolutionEmbeddedAndDenseOutput) {
  const OrderCase& c = GetParam();
  const Errors a = c.step(c.h), d = c.step(c.h / 4);
  const double p_sol = slope(a.solution, d.solution);
  const double p_emb = slope(a.embedded, d.embedded);
  const double p_den = slope(a.dense, d.dense);
  std::printf("%s with any matrix: local orders solution %.2f, embedded %.2f, dense %.2f\n",
              c.name, p_sol, p_emb, p_den);
  EXPECT_NEAR(p_sol, c.order + 1, 0.4) << c.name;
  EXPECT_GT(p_emb, c.embedded_order + 1 - 0.4) << c.name;
  EXPECT_GT(p_den, c.dense_order + 1 - 0.4) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Methods, LocalOrderWithAnyMatrix, ::testing::ValuesIn(ARBITRARY_MATRIX_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// At float the same table gives the same errors as at double, to float's
// resolution, wherever they stand above it: the program's instance is the
// method whose orders are measured above. (At float the asymptotic range
// lies below float's resolution, so its orders are not measured directly.)
TEST(LocalOrderAtFloat, KapsRentropAgreesWithDouble) {
  for (const double h : {0.8, 0.4, 0.2}) {
    const Errors f = rosenbrock_step<float, ode::kaps_rentrop_table>(h);
    const Errors d = rosenbrock_step<double, ode::kaps_rentrop_table>(h);
    const double resolution = 4e-7;  // a few float ulps of the O(1) state
    EXPECT_NEAR(f.solution, d.solution, resolution) << h;
    EXPECT_NEAR(f.embedded, d.embedded, resolution) << h;
    EXPECT_NEAR(f.dense, d.dense, resolution) << h;
    EXPECT_GT(d.solution, 10 * resolution) << h;  // the comparison means something
  }
}
