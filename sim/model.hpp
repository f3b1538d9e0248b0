// The reaction model A <=> B -> C: rate constants, derivatives, Jacobian, and
// the Rosenbrock stepper bound to that Jacobian.
#pragma once

#include "ode/contracts.hpp"

// Program-wide rate constants, filled once by kinmain before any use:
// k1 for A -> B, k2 for B -> A, k3 for B -> C.
struct RateConst {
  float k1;
  float k2;
  float k3;
};
extern RateConst rateconst;

// Derivative routine (ode::RhsFn) of the three concentrations; x is ignored.
//   deriv(1) = -k1*y1 + k2*y2
//   deriv(2) = (k1*y1 - k2*y2) - k3*y2
//   deriv(3) = k3*y2
// Each component in double, in the order written, rounded once.
void kinrates(const float& x, const float* y, float* deriv);

// Jacobian routine (ode::JacFn); x, y and n are ignored: it always writes the
// three-equation system, xpartial = 0 and the leading 3-by-3 corner of jac.
void kinjac(const float& x, const float* y, float* xpartial, float* jac, const int& n,
            const int& ld);

// The Rosenbrock stepper (ode::StepFn) bound to kinjac.
void stiff(float* y, float* deriv, const int& n, float& x, const float& step_try, const float& tol,
           const float* scale, float& step_done, float& step_next, ode::RhsFn rhs);
