#include "tools/step_trace/contraction_probe.hpp"

namespace trace {

double contraction_residue(double a, double b) {
  // Two reads of a volatile are two values to the compiler, so the product
  // is computed twice and the second one is free to be fused.
  volatile double a_stored = a;
  const double a1 = a_stored;
  const double a2 = a_stored;
  const double rounded = a1 * b;
  return a2 * b - rounded;
}

}  // namespace trace
