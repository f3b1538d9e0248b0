#include "sim/model.hpp"

#include "ode/rosenbrock.hpp"

RateConst rateconst{};

void kinrates(const float& /*x*/, const float* y, float* deriv) {
  const double k1 = rateconst.k1, k2 = rateconst.k2, k3 = rateconst.k3;
  deriv[0] = static_cast<float>(-k1 * y[0] + k2 * y[1]);
  deriv[1] = static_cast<float>((k1 * y[0] - k2 * y[1]) - k3 * y[1]);
  deriv[2] = static_cast<float>(k3 * y[1]);
}

void kinjac(const float& /*x*/, const float* /*y*/, float* xpartial, float* jac,
            const int& /*n*/, const int& ld) {
  const float k1 = rateconst.k1, k2 = rateconst.k2, k3 = rateconst.k3;
  auto at = [jac, ld](int i, int j) -> float& { return jac[(i - 1) + (j - 1) * ld]; };
  for (int i = 0; i < 3; ++i) xpartial[i] = 0.0f;
  at(1, 1) = -k1;
  at(1, 2) = k2;
  at(1, 3) = 0.0f;
  at(2, 1) = k1;
  at(2, 2) = static_cast<float>(-(static_cast<double>(k2) + k3));
  at(2, 3) = 0.0f;
  at(3, 1) = 0.0f;
  at(3, 2) = k3;
  at(3, 3) = 0.0f;
}

void stiff(float* y, float* deriv, const int& n, float& x, const float& step_try, const float& tol,
           const float* scale, float& step_done, float& step_next, ode::RhsFn rhs) {
  ode::rosenbrock<kinjac, kinrates>(y, deriv, n, x, step_try, tol, scale, step_done, step_next, rhs);
}
