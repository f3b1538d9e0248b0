// Robertson's chemical kinetics, a classic stiff test system:
//   y1' = -k1*y1 + k3*y2*y3
//   y2' = (k1*y1 - k3*y2*y3) - k2*y2^2
//   y3' = k2*y2^2
// with k1 = 0.04, k2 = 3e7, k3 = 1e4, from y = (1, 0, 0). Each component in
// double in the order written, rounded once.
#pragma once

#include "ode/contracts.hpp"

namespace problems {

inline constexpr int ROBERTSON_N = 3;
inline constexpr float ROBERTSON_K1 = 0.04f;
inline constexpr float ROBERTSON_K2 = 3.0e7f;
inline constexpr float ROBERTSON_K3 = 1.0e4f;

void robertson_rhs(const float& x, const float* y, float* deriv);
void robertson_jac(const float& x, const float* y, float* xpartial, float* jac, const int& n,
                   const int& ld);

// The Rosenbrock stepper bound to robertson_jac.
extern const ode::StepFn robertson_stiff;

}  // namespace problems
