// Robertson's stiff chemistry: three species, rate constants 0.04, 3e7, 1e4,
//   y1' = -0.04*y1 + 1e4*y2*y3
//   y2' =  0.04*y1 - 1e4*y2*y3 - 3e7*y2^2
//   y3' =  3e7*y2^2
// from y = (1, 0, 0), with the Rosenbrock stepper bound to the model's own
// Jacobian. One line per output time: each decade from 1e-5 to 1e11, and
// t = 40, where reference values are usually quoted.
#include <cstdio>

#include "ode/odeint.hpp"
#include "ode/rosenbrock.hpp"

namespace {

constexpr double K1 = 0.04, K2 = 3.0e7, K3 = 1.0e4;

void robertson(const float&, const float* y, float* deriv) {
  const double y1 = y[0], y2 = y[1], y3 = y[2];
  deriv[0] = static_cast<float>(-K1 * y1 + K3 * y2 * y3);
  deriv[1] = static_cast<float>((K1 * y1 - K3 * y2 * y3) - K2 * y2 * y2);
  deriv[2] = static_cast<float>(K2 * y2 * y2);
}

void robertson_jac(const float&, const float* y, float* xpartial, float* jac, const int&,
                   const int& ld) {
  const double y2 = y[1], y3 = y[2];
  auto at = [jac, ld](int i, int j) -> float& { return jac[(i - 1) + (j - 1) * ld]; };
  for (int i = 0; i < 3; ++i) xpartial[i] = 0.0f;
  at(1, 1) = static_cast<float>(-K1);
  at(1, 2) = static_cast<float>(K3 * y3);
  at(1, 3) = static_cast<float>(K3 * y2);
  at(2, 1) = static_cast<float>(K1);
  at(2, 2) = static_cast<float>(-K3 * y3 - 2.0 * K2 * y2);
  at(2, 3) = static_cast<float>(-K3 * y2);
  at(3, 1) = 0.0f;
  at(3, 2) = static_cast<float>(2.0 * K2 * y2);
  at(3, 3) = 0.0f;
}

constexpr ode::StepFn robertson_stiff = ode::rosenbrock<robertson_jac>;

constexpr float TOL = 1e-6f;
constexpr float STEP_FIRST = 1e-6f;

}  // namespace

int main() {
  float y[3] = {1.0f, 0.0f, 0.0f};
  float t = 0.0f;
  const float outputs[] = {1e-5f, 1e-4f, 1e-3f, 1e-2f, 1e-1f, 1e0f, 1e1f, 40.0f, 1e2f, 1e3f,
                           1e4f,  1e5f,  1e6f,  1e7f,  1e8f,  1e9f, 1e10f, 1e11f};
  ode::pathsave.maxsave = 0;
  std::printf("%12s %15s %15s %15s %6s\n", "t", "y1", "y2", "y3", "steps");
  for (const float t_out : outputs) {
    int nok = 0, nbad = 0;
    ode::odeint(y, 3, t, t_out, TOL, STEP_FIRST, 0.0f, nok, nbad, robertson, robertson_stiff);
    t = t_out;
    std::printf("%12.4e %15.8e %15.8e %15.8e %6d\n", t, y[0], y[1], y[2], nok + nbad);
  }
}
