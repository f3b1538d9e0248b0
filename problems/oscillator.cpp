#include "problems/oscillator.hpp"

namespace problems {

void oscillator_rhs(const float& /*x*/, const float* y, float* deriv) {
  deriv[0] = y[1];
  deriv[1] = -y[0];
}

void oscillator_jac(const float& /*x*/, const float* /*y*/, float* xpartial, float* jac,
                    const int& /*n*/, const int& ld) {
  xpartial[0] = xpartial[1] = 0.0f;
  jac[0] = 0.0f;        // d y1'/d y1
  jac[1] = -1.0f;       // d y2'/d y1
  jac[ld] = 1.0f;       // d y1'/d y2
  jac[1 + ld] = 0.0f;   // d y2'/d y2
}

}  // namespace problems
