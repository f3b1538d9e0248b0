// The method Method::automatic runs: picked afresh for each integrate()
// call from its relative tolerance. The crossovers come from the
// work-precision measurement of every method on the test problems
// (tools/method_sweep, the table in docs/library.md). ROS34PW2 is never
// picked: its Jacobians and factors kept over steps do not make up for its
// third order. At equal error it costs 2.3 times Rodas5P's instructions on
// the dense chain of 100 at rtol 1e-4 and 6 times on POLLU at 1e-10.
#pragma once

#include "ode/solver.hpp"

namespace ode::detail {

// At and above this rtol Rodas4 reaches a given accuracy sooner than
// Rodas5P: its error estimate keeps the steps honest where Rodas5P's lets
// them run long, and its six stages cost less per step.
inline constexpr double LOOSE_RTOL = 3e-5;

inline Method choose_method(Method asked, double rtol) {
  if (asked != Method::automatic) return asked;
  if (rtol >= LOOSE_RTOL) return Method::rodas4;
  return Method::rodas5p;
}

}  // namespace ode::detail
