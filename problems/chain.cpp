#include "problems/chain.hpp"

#include "ode/rosenbrock.hpp"

namespace problems {

Chain chain{};

void chain_setup(int n, bool fast_first) {
  chain.n = n;
  for (int i = 0; i < n - 1; ++i) chain.rate[i] = ((i % 2 == 0) == fast_first) ? CHAIN_FAST : CHAIN_SLOW;
}

void chain_rhs(const float& /*x*/, const float* y, float* deriv) {
  const int n = chain.n;
  deriv[0] = static_cast<float>(-static_cast<double>(chain.rate[0]) * y[0]);
  for (int i = 1; i < n - 1; ++i)
    deriv[i] = static_cast<float>(static_cast<double>(chain.rate[i - 1]) * y[i - 1] -
                                  static_cast<double>(chain.rate[i]) * y[i]);
  deriv[n - 1] = static_cast<float>(static_cast<double>(chain.rate[n - 2]) * y[n - 2]);
}

void chain_jac(const float& /*x*/, const float* /*y*/, float* xpartial, float* jac, const int& n,
               const int& ld) {
  for (int j = 0; j < n; ++j) {
    xpartial[j] = 0.0f;
    for (int i = 0; i < n; ++i) jac[i + j * ld] = 0.0f;
  }
  for (int j = 0; j < n - 1; ++j) {
    jac[j + j * ld] = -chain.rate[j];
    jac[(j + 1) + j * ld] = chain.rate[j];
  }
}

const ode::StepFn chain_stiff = ode::rosenbrock<chain_jac, chain_rhs>;

}  // namespace problems
