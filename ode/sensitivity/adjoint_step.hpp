// One Rosenbrock step and its discrete adjoint, for any coefficient table
// (ode/solver/rosenbrock_table.hpp), on an autonomous model (adjoint_model.hpp).
//
// forward_step repeats what the solver's driver does for an accepted step
// of h from y: J and f at y, d*I - J factorised for d = iteration_shift(h,
// gamma), the kernel's stages (rosenbrock_kernel.hpp), so that the step
// recomputed from a checkpoint is the step the run took.
//
// backward_step is the transpose of the step's tangent-linear map. With
// M = d*I - J(y), stage i solves M k_i = f(Y_i) + sum_{j<i} (c_ij/h) k_j,
// Y_i = y + sum_{j<i} a_ij k_j, and y_new = y + sum_j b_j k_j. Its tangent:
//   M dk_i = J(Y_i) dY_i + f_p(Y_i) dp + H(y)[dy, k_i] + (dJ/dp dp) k_i + sum_{j<i} (c_ij/h) dk_j,
// the two middle terms from M's own dependence on y and p. Going back
// over the stages, the adjoint of k_i (b_i lambda plus what later stages
// sent it) is solved with M^T on the step's own factors, giving u_i; u_i
// sends (c_ij/h) u_i to the k_j before it, the Hessian and dJ/dp products
// of k_i to y and p, and, through f at the stage state, J(Y_i)^T u_i to y
// and a_ij J(Y_i)^T u_i to the k_j the state was made of. A stage that
// reuses the previous f adds its u_i to that stage's.
//
// The integral of w^T y over the run, by the quadrature the method implies,
// is the end value of an added component q' = w^T y stepped with the rest:
// its stages solve d kq_i - w^T k_i = w^T Y_i + sum_{j<i} (c_ij/h) kq_j, and
// their adjoints uq_i = (b_i + sum_{l>i} (c_li/h) uq_l) / d reach the state's
// stages as w uq_i, without the added component being stepped.
#pragma once

#include <cstddef>
#include <span>
#include <type_traits>

#include "ode/linalg/linear_system.hpp"
#include "ode/sensitivity/adjoint_model.hpp"
#include "ode/solver/iteration_shift.hpp"
#include "ode/solver/rosenbrock_kernel.hpp"

namespace ode::sensitivity::detail {

// Vectors of n unless said; carved once by the adjoint solver.
struct StepWork {
  std::size_t n, p;
  double* f;         // f(y)
  double* ft;        // zeros: an autonomous model has no df/dt
  double* ystage;    // S*n: the stage states (stage 0's unused)
  double* fstage;
  double* k;         // S*n
  double* err;
  double* kbar;      // S*n: adjoints of the stages
  double* u;         // the current stage's M^-T solution
  double* fbar;      // adjoint of the current stage state's f
  double* v;
  double* ptmp;      // p
  double* jac_stage; // J at a stage state, in the system's storage
  double* sink;      // one Real: writes outside the storage
};

template <class Model>
void form_jacobian(const Model& model, const linalg::LinearSystem<double>& system, double* jac,
                   double t, const double* y, const StepWork& w) {
  const std::size_t size = system.jacobian_size();
  for (std::size_t i = 0; i < size; ++i) jac[i] = 0;
  model.jacobian(t, std::span<const double>(y, w.n), MatrixRef<double>(jac, system.entries(), w.sink));
}

// The step of h from (t, y) into ynew; the system keeps J(y) and the
// factors, w.k the stages. Returns 0, or the factoriser's code.
template <const auto& T, class Model>
int forward_step(const Model& model, const linalg::LinearSystem<double>& system, double t, double h,
                 const double* y, double* ynew, const StepWork& w) {
  const std::size_t n = w.n;
  form_jacobian(model, system, system.jacobian(), t, y, w);
  model.rhs(t, std::span<const double>(y, n), std::span<double>(w.f, n));
  system.build(kernel::iteration_shift(h, kernel::coeff<double>(T.gamma)));
  if (const int info = system.factor()) return info;
  auto rhs = [&model, n](double ti, const double* ys, double* fs) {
    model.rhs(ti, std::span<const double>(ys, n), std::span<double>(fs, n));
  };
  // The kernel's stage states go to a scratch vector: backward_step forms
  // each again into its own row, by the kernel's sums.
  const kernel::Attempt<double> a{y, w.f, w.ft, w.v, w.fstage, w.k, ynew, w.err};
  kernel::rosenbrock_attempt<double, T>(system, rhs, t, h, n, a);
  return 0;
}

// Stage i's state from y and the stages, summed as the kernel sums it.
template <const auto& T>
void stage_state(std::size_t i, const double* y, const double* k, std::size_t n, double* out) {
  constexpr bool keep = T.keeps_zero_terms;
  for (std::size_t m = 0; m < n; ++m) {
    double s = y[m];
    for (std::size_t j = 0; j < i; ++j)
      if (keep || T.a[i][j] != 0.0) s = s + kernel::coeff<double>(T.a[i][j]) * k[j * n + m];
    out[m] = s;
  }
}

// The adjoint of the step of h from (t, y): lambda in, the adjoint of
// y_new; out, that of y. mu accumulates the parameters' adjoint; wq, when
// not empty, weighs the integral over the step. Returns 0, or the
// factoriser's code.
template <const auto& T, class Model>
int backward_step(const Model& model, const linalg::LinearSystem<double>& system, double t, double h,
                  const double* y, double* ynew, std::span<const double> wq, double* lambda,
                  double* mu, const StepWork& w) {
  using Table = std::decay_t<decltype(T)>;
  constexpr std::size_t S = Table::stages;
  const std::size_t n = w.n, p = w.p;
  if (const int info = forward_step<T>(model, system, t, h, y, ynew, w)) return info;
  const double d = kernel::iteration_shift(h, kernel::coeff<double>(T.gamma));
  const std::span<const double> ys(y, n);
  auto span_of = [n](const double* v) { return std::span<const double>(v, n); };
  auto add = [n](double* to, const double* from, double scale) {
    for (std::size_t m = 0; m < n; ++m) to[m] += scale * from[m];
  };

  for (std::size_t i = 1; i < S; ++i)
    if (!T.reuses_f[i]) stage_state<T>(i, y, w.k, n, w.ystage + i * n);
  for (std::size_t j = 0; j < S; ++j)
    for (std::size_t m = 0; m < n; ++m) w.kbar[j * n + m] = kernel::coeff<double>(T.b[j]) * lambda[m];
  double kbarq[S] = {};
  double fbarq = 0;
  if (!wq.empty())
    for (std::size_t j = 0; j < S; ++j) kbarq[j] = kernel::coeff<double>(T.b[j]);
  for (std::size_t m = 0; m < n; ++m) w.fbar[m] = 0;

  for (std::size_t i = S; i-- > 0;) {
    const double* ki = w.k + i * n;
    double* u = w.u;
    for (std::size_t m = 0; m < n; ++m) u[m] = w.kbar[i * n + m];
    const double uq = kbarq[i] / d;
    if (!wq.empty()) add(u, wq.data(), uq);
    system.solve_transposed(u);
    // M's dependence on y and p, at y, along k_i.
    model.hessian_transpose_product(t, ys, span_of(ki), span_of(u), std::span<double>(w.v, n));
    add(lambda, w.v, 1.0);
    model.parameter_jacobian_product_transpose(t, ys, span_of(ki), span_of(u), std::span<double>(w.ptmp, p));
    for (std::size_t r = 0; r < p; ++r) mu[r] += w.ptmp[r];
    // The earlier stages on the right-hand side.
    for (std::size_t j = 0; j < i; ++j) {
      const double c = kernel::coeff<double>(T.c[i][j]);
      if (c == 0.0) continue;
      add(w.kbar + j * n, u, c / h);
      kbarq[j] += c / h * uq;
    }
    add(w.fbar, u, 1.0);
    fbarq += uq;
    if (T.reuses_f[i]) continue;
    // f at the stage state: its Jacobian and parameters, and the stages the
    // state was made of.
    const double ti = t + kernel::coeff<double>(T.alpha[i]) * h;
    const double* yi = i == 0 ? y : w.ystage + i * n;
    if (i == 0) {
      system.transposed_product(system.jacobian(), w.fbar, w.v);
    } else if constexpr (JacobianTransposeProduct<Model>) {
      model.jacobian_transpose_product(ti, span_of(yi), span_of(w.fbar), std::span<double>(w.v, n));
    } else {
      form_jacobian(model, system, w.jac_stage, ti, yi, w);
      system.transposed_product(w.jac_stage, w.fbar, w.v);
    }
    if (!wq.empty()) add(w.v, wq.data(), fbarq);
    model.parameter_jacobian_transpose(ti, span_of(yi), span_of(w.fbar), std::span<double>(w.ptmp, p));
    for (std::size_t r = 0; r < p; ++r) mu[r] += w.ptmp[r];
    add(lambda, w.v, 1.0);
    for (std::size_t j = 0; j < i; ++j) {
      const double a = kernel::coeff<double>(T.a[i][j]);
      if (a != 0.0) add(w.kbar + j * n, w.v, a);
    }
    for (std::size_t m = 0; m < n; ++m) w.fbar[m] = 0;
    fbarq = 0;
  }
  return 0;
}

}  // namespace ode::sensitivity::detail
