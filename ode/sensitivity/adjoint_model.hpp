// What the discrete adjoint of a Rosenbrock run asks of a model beyond its
// derivative and Jacobian: the second derivatives it needs, always as
// products with the vectors of the backward sweep, never as tensors.
//
//   size()                                           n, the state's components
//   parameter_count()                                p, the parameters
//   rhs(t, y, f)                                     f = f(y; p)
//   jacobian(t, y, J)                                J = df/dy into the solver's storage
//   hessian_transpose_product(t, y, u, w, out)       out_b = sum_m w_m sum_a d2f_m/dy_a dy_b u_a
//   parameter_jacobian_transpose(t, y, w, out)       out_k = sum_m w_m df_m/dp_k        (p values)
//   parameter_jacobian_product_transpose(t, y, u, w, out)
//                                                    out_k = sum_m w_m sum_a dJ_ma/dp_k u_a (p values)
//
// Optional, where the model forms it more cheaply than its Jacobian (mass
// action does, reaction by reaction):
//   jacobian_transpose_product(t, y, w, out)         out = J(y)^T w
// Without it the sweep forms J at each stage state and multiplies.
//
// The model must be autonomous (f does not depend on t): the sweep
// differentiates the stages without the df/dt terms.
#pragma once

#include <concepts>
#include <cstddef>
#include <span>

#include "ode/solver.hpp"

namespace ode::sensitivity {

template <class M>
concept AdjointModel = requires(const M& m, double t, std::span<const double> y,
                                std::span<const double> u, std::span<const double> w,
                                std::span<double> out, MatrixRef<double> J) {
  { m.size() } -> std::convertible_to<std::size_t>;
  { m.parameter_count() } -> std::convertible_to<std::size_t>;
  m.rhs(t, y, out);
  m.jacobian(t, y, J);
  m.hessian_transpose_product(t, y, u, w, out);
  m.parameter_jacobian_transpose(t, y, w, out);
  m.parameter_jacobian_product_transpose(t, y, u, w, out);
};

template <class M>
concept JacobianTransposeProduct = requires(const M& m, double t, std::span<const double> y,
                                            std::span<const double> w, std::span<double> out) {
  m.jacobian_transpose_product(t, y, w, out);
};

}  // namespace ode::sensitivity
