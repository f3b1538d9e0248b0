#include "problems/robertson.hpp"

#include "ode/rosenbrock.hpp"

namespace problems {

void robertson_rhs(const float& /*x*/, const float* y, float* deriv) {
  const double k1 = ROBERTSON_K1, k2 = ROBERTSON_K2, k3 = ROBERTSON_K3;
  const double y1 = y[0], y2 = y[1], y3 = y[2];
  deriv[0] = static_cast<float>(-k1 * y1 + k3 * y2 * y3);
  deriv[1] = static_cast<float>((k1 * y1 - k3 * y2 * y3) - k2 * y2 * y2);
  deriv[2] = static_cast<float>(k2 * y2 * y2);
}

void robertson_jac(const float& /*x*/, const float* y, float* xpartial, float* jac,
                   const int& /*n*/, const int& ld) {
  const double k1 = ROBERTSON_K1, k2 = ROBERTSON_K2, k3 = ROBERTSON_K3;
  const double y2 = y[1], y3 = y[2];
  auto at = [jac, ld](int i, int j) -> float& { return jac[(i - 1) + (j - 1) * ld]; };
  for (int i = 0; i < ROBERTSON_N; ++i) xpartial[i] = 0.0f;
  at(1, 1) = static_cast<float>(-k1);
  at(1, 2) = static_cast<float>(k3 * y3);
  at(1, 3) = static_cast<float>(k3 * y2);
  at(2, 1) = static_cast<float>(k1);
  at(2, 2) = static_cast<float>(-k3 * y3 - 2.0 * k2 * y2);
  at(2, 3) = static_cast<float>(-k3 * y2);
  at(3, 1) = 0.0f;
  at(3, 2) = static_cast<float>(2.0 * k2 * y2);
  at(3, 3) = 0.0f;
}

const ode::StepFn robertson_stiff = ode::rosenbrock<robertson_jac, robertson_rhs>;

}  // namespace problems
