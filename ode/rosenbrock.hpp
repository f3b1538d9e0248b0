// Rosenbrock stiff stepper: four stages, fourth order, Kaps-Rentrop form
// with gamma = 1/2 and an embedded third-order solution for the error.
//
// rosenbrock<jacobian> is a StepFn (ode/contracts.hpp) bound to one model's
// Jacobian routine, which it calls by name, once per call, at the entry
// point. A model gets its stepper by naming the instance:
//
//     void my_jac(const float& x, const float* y, float* xpartial, float* jac,
//                 const int& n, const int& ld);
//     ode::StepFn my_stiff = ode::rosenbrock<my_jac>;
//
// or, naming the model's derivative routine too, rosenbrock<my_jac, my_rhs>:
// calls whose rhs is my_rhs then call it directly (inlined where the
// compiler can), other calls through the pointer; the results are the same.
//
// Per attempt: the iteration matrix 1/(gamma*h)*I - J is built and factorised
// once (ludcmp), four stage systems are solved with those factors (lusolve),
// and rhs is called twice, at x + h and x + 0.6*h; stage 4 reuses the
// derivatives of stage 3. A rejected attempt retries with between 0.5 and 0.9
// of its step, at most MAXTRY attempts per call.
//
// Arguments beyond the StepFn contract:
//   deriv      on return holds the derivatives of the last attempt's third
//              stage, not those at the new point.
//   x          on return x_entry + h of the last attempt, rounded.
//   step_done  written only when an attempt is accepted.
//   step_next  written at every rejected attempt and at the accepted one.
// Pauses: "stepsize not significant in stiff" when x_entry + h == x_entry in
// double (the attempt goes on); "exceeded MAXTRY in stiff" after the last
// rejection (then return with that attempt's y, x and step_next, step_done
// untouched).
//
// The attempt itself is the shared Rosenbrock kernel
// (ode/solver/rosenbrock_kernel.hpp) at float with the Kaps-Rentrop table:
// each element formula runs in double from stored floats and is rounded once
// when stored. Not checked: step_try non-zero, tol
// and every scale positive. n outside 1 .. NMAX stops the process
// (capacity_stop). Each instance owns static working storage: not reentrant,
// allocates nothing.
#pragma once

#include <cmath>

#include "ode/contracts.hpp"
#include "ode/lu.hpp"
#include "ode/pause.hpp"
#include "ode/solver/kaps_rentrop_table.hpp"
#include "ode/solver/rosenbrock_kernel.hpp"

namespace ode {

// Step-size control.
namespace rosenbrock_control {
inline constexpr float SAFETY = 0.9f;    // 9/10: proposals aim below the tolerance
inline constexpr float GROW = 1.5f;      // 3/2: largest growth of an accepted step
inline constexpr float ERRCON = 0.1296f; // 81/625 = (SAFETY/GROW)^4: at or below, grow by GROW
inline constexpr float PGROW = -0.25f;   // exponent on acceptance
inline constexpr float PSHRNK = static_cast<float>(-1.0 / 3.0);  // exponent on rejection (beaaaaab)
inline constexpr float SHRNK = 0.5f;     // a rejected step is never cut below half
inline constexpr int MAXTRY = 200;       // attempts per call
}  // namespace rosenbrock_control

// Calls rhs; when it is the model's own routine, by name, so that the
// compiler can inline it into the stages. Either way the same routine runs.
template <RhsFn model_rhs>
inline void call_rhs(RhsFn rhs, const float& x, const float* y, float* deriv) {
  if constexpr (model_rhs != nullptr) {
    if (rhs == model_rhs) {
      model_rhs(x, y, deriv);
      return;
    }
  }
  rhs(x, y, deriv);
}

// The iteration matrix of the program's stepper: 1/(gamma*h)*I - J with the
// shift added in double, factorised by ludcmp (which never fails: a singular
// matrix pauses and goes on), solved by lusolve.
struct StiffIteration {
  static constexpr int LD = NMAX;
  const float* jac;
  float* itmat;
  int* perm;
  float* parity;
  int n;

  void build(double d) const {
    for (int k = 0; k < n; ++k) {
      for (int i = 0; i < n; ++i) itmat[i + k * LD] = -jac[i + k * LD];
      itmat[k + k * LD] = static_cast<float>(static_cast<double>(itmat[k + k * LD]) + d);
    }
  }
  int factor() const {
    ludcmp(itmat, n, LD, perm, *parity);
    return 0;
  }
  void solve(float* b) const { lusolve(itmat, n, LD, perm, b); }
};

// model_rhs, when given, is the derivative routine the model pairs with its
// Jacobian (see call_rhs); the rhs argument still decides what is called.
template <JacFn jacobian, RhsFn model_rhs = nullptr>
void rosenbrock(float* y, float* deriv, const int& n, float& x, const float& step_try,
                const float& tol, const float* scale, float& step_done, float& step_next,
                RhsFn rhs) {
  using namespace rosenbrock_control;
  constexpr int LD = StiffIteration::LD;
  constexpr std::size_t S = kaps_rentrop_table.stages;

  // Working storage of this instance, shared by all its calls.
  static float x_entry;
  static float y_entry[NMAX], deriv_entry[NMAX];
  static float jac[NMAX * LD], xpartial[NMAX];
  static float itmat[NMAX * LD];
  static int perm[NMAX];
  static float parity;
  static float stages[S * NMAX];
  static float errvec[NMAX];

  if (n < 1 || n > NMAX) capacity_stop("rosenbrock", "n", n, NMAX);

  // 1-3. Entry copies, the one Jacobian of the call.
  x_entry = x;
  float h = step_try;
  const float tol_w = tol;
  for (int i = 0; i < n; ++i) {
    y_entry[i] = y[i];
    deriv_entry[i] = deriv[i];
  }
  jacobian(x_entry, y_entry, xpartial, jac, n, LD);

  StiffIteration iteration{jac, itmat, perm, &parity, n};
  // Stage states and the solution go to y, stage derivatives to deriv.
  const kernel::Attempt<float> buffers{y_entry, deriv_entry, xpartial, y, deriv,
                                       stages,  y,           errvec};
  auto stage_rhs = [&](float t, const float* ys, float* d) {
    x = t;
    call_rhs<model_rhs>(rhs, x, ys, d);
  };

  for (int tries_left = MAXTRY; tries_left > 0; --tries_left) {
    // 4-12. Iteration matrix, stages, fourth-order solution and embedded error.
    iteration.build(kernel::iteration_shift(static_cast<double>(h),
                                            kernel::coeff<float>(kaps_rentrop_table.gamma)));
    iteration.factor();
    kernel::rosenbrock_attempt<float, kaps_rentrop_table>(iteration, stage_rhs, x_entry, h,
                                                          static_cast<std::size_t>(n), buffers);

    // 13. New abscissa; the test uses the unrounded sum.
    const double s = static_cast<double>(x_entry) + h;
    x = static_cast<float>(s);
    if (s == x_entry) runpause("stepsize not significant in stiff");

    // 14. Error norm: largest scaled error over tol, kept in double.
    double errnorm = 0.0;
    for (int i = 0; i < n; ++i) {
      const double r = std::fabs(static_cast<double>(errvec[i]) / scale[i]);
      if (r >= errnorm) errnorm = r;
    }
    errnorm = errnorm / tol_w;

    const float safe_h = static_cast<float>(static_cast<double>(SAFETY) * h);
    if (errnorm <= 1.0) {
      // 15. Accepted.
      step_done = h;
      if (errnorm > ERRCON)
        step_next = static_cast<float>(safe_h * std::pow(errnorm, static_cast<double>(PGROW)));
      else
        step_next = static_cast<float>(static_cast<double>(GROW) * h);
      return;
    }

    // 16. Rejected: shrink, never below half.
    const double v = safe_h * std::pow(errnorm, static_cast<double>(PSHRNK));
    step_next = static_cast<float>(v);
    const double half = static_cast<double>(SHRNK) * std::fabs(h);
    const double m = half < std::fabs(v) ? std::fabs(v) : half;
    h = static_cast<float>(std::copysign(m, static_cast<double>(h)));
  }

  // 18.
  runpause("exceeded MAXTRY in stiff");
}

}  // namespace ode
