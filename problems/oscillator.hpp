// A non-stiff problem for the explicit stepper: the harmonic oscillator
//   y1' = y2,  y2' = -y1
// from (1, 0), whose solution is (cos x, -sin x). Its Jacobian lets the stiff
// stepper run it too, for contrast.
#pragma once

namespace problems {

void oscillator_rhs(const float& x, const float* y, float* deriv);
void oscillator_jac(const float& x, const float* y, float* xpartial, float* jac, const int& n,
                    const int& ld);

}  // namespace problems
