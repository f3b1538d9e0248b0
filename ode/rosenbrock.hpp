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
// Each element formula runs in double from stored floats, grouped as in the
// code, and is rounded once when stored. Not checked: step_try non-zero, tol
// and every scale positive. n outside 1 .. NMAX stops the process
// (capacity_stop). Each instance owns static working storage: not reentrant,
// allocates nothing.
#pragma once

#include <cmath>

#include "ode/contracts.hpp"
#include "ode/lu.hpp"
#include "ode/pause.hpp"

namespace ode {

// Method coefficients, each the float nearest to its fraction.
namespace kaps_rentrop {
inline constexpr float GAMMA = 0.5f;     // 1/2: shift 1/(gamma*h), x-partial weight of stage 1
inline constexpr float A2X = 1.0f;       // 1: x offset of stage 2 (times h)
inline constexpr float A21 = 2.0f;       // 2: stage 1 in the stage-2 state
inline constexpr float C21 = -8.0f;      // -8: stage 1 in the stage-2 rhs (over h)
inline constexpr float C2X = -1.5f;      // -3/2: x-partial weight of stage 2 (times h)
inline constexpr float A3X = 0.6f;       // 3/5
inline constexpr float A31 = 1.92f;      // 48/25
inline constexpr float A32 = 0.24f;      // 6/25
inline constexpr float C31 = 14.88f;     // 372/25
inline constexpr float C32 = 2.4f;       // 12/5
inline constexpr float C3X = 2.42f;      // 121/50
inline constexpr float C41 = -0.896f;    // -112/125
inline constexpr float C42 = -0.432f;    // -54/125
inline constexpr float C43 = -0.4f;      // -2/5
inline constexpr float C4X = 0.116f;     // 29/250
inline constexpr float B1 = static_cast<float>(19.0 / 9.0);     // 19/9    (40071c72)
inline constexpr float B2 = 0.5f;                               // 1/2
inline constexpr float B3 = static_cast<float>(25.0 / 108.0);   // 25/108  (3e6d097b)
inline constexpr float B4 = static_cast<float>(125.0 / 108.0);  // 125/108 (3f9425ed), also E4
inline constexpr float E1 = static_cast<float>(17.0 / 54.0);    // 17/54   (3ea12f68)
inline constexpr float E2 = static_cast<float>(7.0 / 36.0);     // 7/36    (3e471c72)
inline constexpr float E3 = 0.0f;                               // 0
}  // namespace kaps_rentrop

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

// model_rhs, when given, is the derivative routine the model pairs with its
// Jacobian (see call_rhs); the rhs argument still decides what is called.
template <JacFn jacobian, RhsFn model_rhs = nullptr>
void rosenbrock(float* y, float* deriv, const int& n, float& x, const float& step_try,
                const float& tol, const float* scale, float& step_done, float& step_next,
                RhsFn rhs) {
  using namespace kaps_rentrop;
  using namespace rosenbrock_control;
  constexpr int LD = NMAX;

  // Working storage of this instance, shared by all its calls.
  static float x_entry;
  static float y_entry[NMAX], deriv_entry[NMAX];
  static float jac[NMAX * LD], xpartial[NMAX];
  static float itmat[NMAX * LD];
  static int perm[NMAX];
  static float parity;
  static float stage1[NMAX], stage2[NMAX], stage3[NMAX], stage4[NMAX];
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

  for (int tries_left = MAXTRY; tries_left > 0; --tries_left) {
    // 4. Iteration matrix 1/(gamma*h)*I - J; the shift stays in double.
    const double d = 1.0 / (static_cast<double>(h) * GAMMA);
    for (int k = 0; k < n; ++k) {
      for (int i = 0; i < n; ++i) itmat[i + k * LD] = -jac[i + k * LD];
      itmat[k + k * LD] = static_cast<float>(static_cast<double>(itmat[k + k * LD]) + d);
    }

    // 5.
    ludcmp(itmat, n, LD, perm, parity);

    // 6. Stage 1.
    const float hh = static_cast<float>(static_cast<double>(h) * GAMMA);
    for (int i = 0; i < n; ++i)
      stage1[i] = static_cast<float>(deriv_entry[i] + static_cast<double>(hh) * xpartial[i]);
    lusolve(itmat, n, LD, perm, stage1);

    // 7. Stage-2 point.
    for (int i = 0; i < n; ++i)
      y[i] = static_cast<float>(y_entry[i] + static_cast<double>(A21) * stage1[i]);
    x = static_cast<float>(x_entry + static_cast<double>(A2X) * h);
    call_rhs<model_rhs>(rhs, x, y, deriv);

    // 8. Stage 2.
    const double c2x_h = static_cast<double>(C2X) * h;
    for (int i = 0; i < n; ++i)
      stage2[i] = static_cast<float>((deriv[i] + c2x_h * xpartial[i]) +
                                     (static_cast<double>(C21) * stage1[i]) / h);
    lusolve(itmat, n, LD, perm, stage2);

    // 9. Stage-3 point.
    for (int i = 0; i < n; ++i)
      y[i] = static_cast<float>((y_entry[i] + static_cast<double>(A31) * stage1[i]) +
                                static_cast<double>(A32) * stage2[i]);
    x = static_cast<float>(x_entry + static_cast<double>(A3X) * h);
    call_rhs<model_rhs>(rhs, x, y, deriv);

    // 10. Stage 3.
    const double c3x_h = static_cast<double>(C3X) * h;
    for (int i = 0; i < n; ++i)
      stage3[i] = static_cast<float>(
          (deriv[i] + c3x_h * xpartial[i]) +
          (static_cast<double>(C31) * stage1[i] + static_cast<double>(C32) * stage2[i]) / h);
    lusolve(itmat, n, LD, perm, stage3);

    // 11. Stage 4, on the derivatives of stage 3.
    const double c4x_h = static_cast<double>(C4X) * h;
    for (int i = 0; i < n; ++i)
      stage4[i] = static_cast<float>(
          (deriv[i] + c4x_h * xpartial[i]) +
          ((static_cast<double>(C41) * stage1[i] + static_cast<double>(C42) * stage2[i]) +
           static_cast<double>(C43) * stage3[i]) /
              h);
    lusolve(itmat, n, LD, perm, stage4);

    // 12. Fourth-order solution and embedded error; B4*stage4 is shared.
    for (int i = 0; i < n; ++i) {
      const double b4s4 = static_cast<double>(B4) * stage4[i];
      y[i] = static_cast<float>((((y_entry[i] + static_cast<double>(B1) * stage1[i]) +
                                  static_cast<double>(B2) * stage2[i]) +
                                 static_cast<double>(B3) * stage3[i]) +
                                b4s4);
      errvec[i] = static_cast<float>(
          (static_cast<double>(E3) * stage3[i] +
           (static_cast<double>(E1) * stage1[i] + static_cast<double>(E2) * stage2[i])) +
          b4s4);
    }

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
