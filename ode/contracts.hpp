// Routine contracts of the integration library.
//
// Every real the library stores is a 32-bit float and every count a 32-bit
// int. Arguments are passed by reference (arrays as pointers to the caller's
// storage), indices in the comments are 1-based as in the formulas, and no
// routine returns a value: results go through the arguments named "out".
//
// Capacity: the driver and the steppers keep static work arrays of NMAX
// floats, so a system has at most NMAX equations. Their storage is static and
// shared by all calls: none of the routines is reentrant, and a derivative or
// Jacobian routine must not call back into the library.
#pragma once

namespace ode {

// Largest system the driver and the steppers accept.
inline constexpr int NMAX = 50;

// Derivative routine: deriv(i) = dy(i)/dx at (x, y), i = 1 .. n.
// The routine knows the size of its own system and writes exactly that many
// derivatives. x and y are inputs only.
using RhsFn = void (*)(const float& x, const float* y, float* deriv);

// Stepper: one error-controlled step from x.
//   y          in/out  state at x; after an accepted step the state at
//                      x + step_done. May hold intermediate states meanwhile.
//   deriv      in      derivatives at (x, y) from the driver; the stepper may
//                      overwrite it (the driver evaluates afresh every step).
//   n          in      number of equations, 1 .. NMAX.
//   x          in/out  abscissa; after an accepted step x + step_done,
//                      rounded to float.
//   step_try   in      first step to attempt, signed. Never written.
//   tol        in      relative tolerance, positive.
//   scale      in      per-component error scale, positive.
//   step_done  out     the step taken; equal to step_try exactly when the
//                      first attempt was accepted.
//   step_next  out     proposed next step, with the sign of the step taken.
//   rhs        in      derivative routine for the stepper's own evaluations.
// A trial is accepted when max_i |err(i)/scale(i)| / tol <= 1. Numerical
// trouble is reported through runpause (ode/pause.hpp); a stepper always
// returns to its caller.
using StepFn = void (*)(float* y, float* deriv, const int& n, float& x, const float& step_try,
                        const float& tol, const float* scale, float& step_done, float& step_next,
                        RhsFn rhs);

// Jacobian routine: xpartial(i) = df(i)/dx and jac(i,j) = df(i)/dy(j) at
// (x, y). jac is column-major with leading dimension ld: element (i,j) sits at
// offset (i-1) + (j-1)*ld. The routine writes xpartial(1..n) and the whole
// leading n-by-n corner of jac; x, y, n and ld are inputs only.
using JacFn = void (*)(const float& x, const float* y, float* xpartial, float* jac, const int& n,
                       const int& ld);

}  // namespace ode
