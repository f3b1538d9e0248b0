// Adaptive integration driver for library callers that integrate through a
// sequence of output points: the step carries over from one call to the
// next, and each component has an absolute error floor besides the relative
// tolerance. It uses the steppers exactly as odeint does (same StepFn
// contract, same acceptance test); only the error scale and the step handed
// over between calls differ. The program's own run uses odeint.
//
//   y          in/out  state at x_from; on normal completion the state at x_to.
//                      Left untouched after the step-limit exit.
//   n          in      number of equations, 1 .. NMAX.
//   x_from     in      start of the interval.
//   x_to       in      end of the interval (below x_from: backwards).
//   rtol       in      relative tolerance, positive; handed to the stepper.
//   atol       in      atol(i) >= 0, absolute error floor of component i.
//   step       in/out  in: the step to try first (only its magnitude is used);
//                      out: the step to try first in the next interval. Pass
//                      the same variable to every call of a sequence.
//   step_min   in      smallest proposed step that passes without the warning
//                      "stepsize smaller than minimum in odeint_carry"; 0
//                      disables it.
//   nstepok    out     steps of this call accepted at the size tried.
//   nstepbad   out     steps of this call that had to be shrunk.
//   rhs, stepper       as for odeint.
//
// Error scale. The stepper accepts a trial when max_i |err(i)|/scale(i)/rtol
// <= 1. With
//     scale(i) = |h*f(i)| + |y(i)| + atol(i)/rtol + 1e-30
// that test reads |err(i)| <= rtol*(|y(i)| + |h*f(i)|) + atol(i) (+ a 1e-30
// floor that keeps the scale positive when atol(i) is 0): a relative
// tolerance while a component is large, an absolute one once it has decayed
// below atol(i)/rtol. With every atol(i) = 0 the scale is odeint's.
//
// Carried step. The step after an interval is the stepper's last proposal,
// except that a step cut short to land on x_to and taken as tried does not
// shrink what is carried: the carried step is then the larger of the uncut
// step and the proposal. So a long stretch of smooth solution is crossed
// with few steps however many output points lie in it.
//
// After MAXSTP steps without reaching x_to: the pause "too many steps in
// odeint_carry", then return with y untouched. Equal ends complete at once
// with y and step unchanged. Nothing is recorded in pathsave.
//
// Rounding: each formula in double, rounded once when stored. Static storage
// of its own (not shared with odeint), not reentrant, allocates nothing. n
// outside 1 .. NMAX stops the process (capacity_stop).
#pragma once

#include "ode/contracts.hpp"

namespace ode {

void odeint_carry(float* y, const int& n, const float& x_from, const float& x_to,
                  const float& rtol, const float* atol, float& step, const float& step_min,
                  int& nstepok, int& nstepbad, RhsFn rhs, StepFn stepper);

}  // namespace ode
