// Coefficient table of a Rosenbrock method in the form the kernel runs
// (ode/solver/rosenbrock_kernel.hpp):
//
//   (1/(gamma h) I - J) k_i = f(t + alpha_i h, y + sum_{j<i} a_ij k_j)
//                             + gamma_t_i h df/dt + sum_{j<i} (c_ij / h) k_j
//   y_new = y + sum_j b_j k_j,   error estimate = sum_j e_j k_j
//   dense:  y(t + theta h) = (1 - theta) y + theta (y_new + (1 - theta) (w_1 + theta (w_2 + ...)))
//           with w_r = sum_j dense_r_j k_j.
//
// A stage marked reuses_f evaluates nothing: its state and abscissa are the
// previous stage's, and so is f. Tables are constexpr objects; the kernel
// takes them as template arguments so that every coefficient is a constant
// in the generated code.
#pragma once

#include <cstddef>

namespace ode {

template <std::size_t S, std::size_t D>
struct RosenbrockTable {
  static constexpr std::size_t stages = S;
  static constexpr std::size_t dense_terms = D;
  double gamma;             // shift of the iteration matrix
  double alpha[S];          // abscissae
  double gamma_t[S];        // weights of h df/dt
  double a[S][S];           // stage states
  double c[S][S];           // stage right-hand sides (over h)
  double b[S];              // solution
  double e[S];              // error estimate (solution less the embedded one)
  double dense[D][S];       // continuous extension
  bool reuses_f[S];         // stage takes the previous stage's f
  // true: a weight that is exactly zero still takes part in its sum (the
  // program's stepper sums that way; a zero times NaN is NaN).
  bool keeps_zero_terms;
  int order;                // of the solution
  int embedded_order;       // of y_new less the error estimate
  int dense_order;          // of the continuous extension
  // A W-method: its order conditions hold for any matrix in place of J, so
  // that a Jacobian or factors of an earlier step may serve.
  bool tolerates_old_jacobian = false;
};

}  // namespace ode
