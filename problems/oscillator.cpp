#include "problems/oscillator.hpp"

namespace problems {

void oscillator_rhs(const float& /*x*/, const float* y, float* deriv) {
  deriv[0] = y[1];
  deriv[1] = -y[0];
}

}  // namespace problems
