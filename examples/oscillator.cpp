// A non-stiff problem with a closed form, the harmonic oscillator
//   y1' = y2, y2' = -y1, from (1, 0): y1 = cos x, y2 = -sin x,
// integrated to x = 10 with the explicit stepper rkqs and, for contrast, with
// the Rosenbrock stepper bound to the oscillator's Jacobian. One line per
// stepper: its step counts, the end state and its largest error there.
#include <cmath>
#include <cstdio>

#include "ode/cash_karp.hpp"
#include "ode/odeint.hpp"
#include "ode/rosenbrock.hpp"

namespace {

void oscillator(const float&, const float* y, float* deriv) {
  deriv[0] = y[1];
  deriv[1] = -y[0];
}

void oscillator_jac(const float&, const float*, float* xpartial, float* jac, const int&,
                    const int& ld) {
  xpartial[0] = xpartial[1] = 0.0f;
  jac[0] = 0.0f;        // d y1'/d y1
  jac[1] = -1.0f;       // d y2'/d y1
  jac[ld] = 1.0f;       // d y1'/d y2
  jac[1 + ld] = 0.0f;   // d y2'/d y2
}

constexpr float X_END = 10.0f;
constexpr float TOL = 1e-6f;
constexpr float STEP_FIRST = 0.01f;

void run(const char* name, ode::StepFn stepper) {
  float y[2] = {1.0f, 0.0f};
  int nok = 0, nbad = 0;
  ode::odeint(y, 2, 0.0f, X_END, TOL, STEP_FIRST, 0.0f, nok, nbad, oscillator, stepper);
  const double e1 = y[0] - std::cos(double(X_END)), e2 = y[1] + std::sin(double(X_END));
  std::printf("%-6s %5d %5d %15.8e %15.8e %10.3e\n", name, nok, nbad, y[0], y[1],
              std::fmax(std::fabs(e1), std::fabs(e2)));
}

}  // namespace

int main() {
  ode::pathsave.maxsave = 0;
  std::printf("harmonic oscillator from x = 0 to %g, tol %g; exact y = (%.8e, %.8e)\n",
              double(X_END), double(TOL), std::cos(double(X_END)), -std::sin(double(X_END)));
  std::printf("%-6s %5s %5s %15s %15s %10s\n", "stepper", "ok", "bad", "y1", "y2", "error");
  run("rkqs", ode::rkqs);
  run("stiff", ode::rosenbrock<oscillator_jac>);
}
