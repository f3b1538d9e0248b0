// Test problems for the step trace: each an initial-value problem with its
// derivative routine and, for the stiff stepper, a Rosenbrock stepper bound
// to its own Jacobian.
#pragma once

#include "ode/contracts.hpp"

namespace trace {

struct Problem {
  const char* name;
  ode::RhsFn rhs;
  void (*setup)();  // fills the problem's constants before its first step
  int n;
  float x0;
  float y0[ode::NMAX];
  float h0;
  float tol;
};

// The program's own reaction model A <=> B -> C with its rate constants.
extern const Problem kinetics;

// Three-species autocatalytic reaction with rate constants 0.04, 1e4 and
// 3e7: very stiff, nonlinear, the Jacobian depends on the state.
extern const Problem robertson;
void robertson_jac(const float& x, const float* y, float* xpartial, float* jac, const int& n,
                   const int& ld);

// Eight-species light-induced plant-physiology reaction scheme: stiff,
// nonlinear in one term, with a sparse Jacobian.
extern const Problem hires;
void hires_jac(const float& x, const float* y, float* xpartial, float* jac, const int& n,
               const int& ld);

// Chaotic three-variable convection model (sigma 10, rho 28, beta 8/3):
// not stiff, sensitive to every rounding, so a single differing bit grows
// into a visibly different trajectory within the trace.
extern const Problem lorenz;
void lorenz_jac(const float& x, const float* y, float* xpartial, float* jac, const int& n,
                const int& ld);

}  // namespace trace
