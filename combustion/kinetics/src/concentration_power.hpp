// c^order as the production rates and their Jacobian both take it: whole
// orders up to 3 by products (exact, and far cheaper than pow), others by
// pow. One definition, so that the rates and the Jacobian see the same bits.
#pragma once

#include <cmath>

namespace combustion::kinetics::detail {

inline double concentration_power(double c, double order) {
  if (order == 1) return c;
  if (order == 2) return c * c;
  if (order == 3) return c * c * c;
  return std::pow(c, order);
}

}  // namespace combustion::kinetics::detail
