// A stiff linear chain y(1) -> y(2) -> ... -> y(n) whose rates alternate
// between FAST and SLOW; y(n) is the sink. From y = (1, 0, ..., 0):
//   y(1)' = -k(1)*y(1)
//   y(i)' = k(i-1)*y(i-1) - k(i)*y(i),   1 < i < n
//   y(n)' = k(n-1)*y(n-1)
// Each component in double, in the order written, rounded once. The size and
// which rate comes first are set with chain_setup before use (program-wide,
// like any model's constants).
#pragma once

#include "ode/contracts.hpp"

namespace problems {

inline constexpr float CHAIN_FAST = 1.0e6f;
inline constexpr float CHAIN_SLOW = 1.0f;

struct Chain {
  int n;
  float rate[ode::NMAX];  // rate[i-1] = k(i), i = 1 .. n-1
};
extern Chain chain;

// n in 2 .. NMAX. fast_first: k(1) = FAST, k(2) = SLOW, ...; otherwise the
// other way round.
void chain_setup(int n, bool fast_first);

void chain_rhs(const float& x, const float* y, float* deriv);
void chain_jac(const float& x, const float* y, float* xpartial, float* jac, const int& n,
               const int& ld);

// The Rosenbrock stepper bound to chain_jac.
extern const ode::StepFn chain_stiff;

}  // namespace problems
