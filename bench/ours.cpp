#include "bench/ours.hpp"

namespace bench {
namespace {

long rhs_calls = 0;
long stepper_calls = 0;
ode::RhsFn real_rhs = nullptr;
ode::StepFn real_stepper = nullptr;

void counting_rhs(const float& x, const float* y, float* deriv) {
  ++rhs_calls;
  real_rhs(x, y, deriv);
}

void counting_stepper(float* y, float* deriv, const int& n, float& x, const float& step_try,
                      const float& tol, const float* scale, float& step_done, float& step_next,
                      ode::RhsFn rhs) {
  ++stepper_calls;
  real_stepper(y, deriv, n, x, step_try, tol, scale, step_done, step_next, rhs);
}

}  // namespace

Counts count_ours(const problems::Setup& setup, const problems::Driver& driver,
                  bool explicit_stepper) {
  problems::Setup counted = setup;
  real_rhs = setup.rhs;
  real_stepper = setup.stepper;
  counted.rhs = counting_rhs;
  counted.stepper = counting_stepper;
  rhs_calls = 0;
  stepper_calls = 0;
  static problems::Solution solution;
  problems::integrate(counted, driver, solution);
  // The driver evaluates once per step. The Rosenbrock stepper evaluates
  // twice per attempt, takes one Jacobian per call and factorises once per
  // attempt; Cash-Karp evaluates five times per trial.
  Counts c;
  c.steps = stepper_calls;
  c.rhs = rhs_calls;
  const long attempts = (rhs_calls - stepper_calls) / (explicit_stepper ? 5 : 2);
  c.rejected = attempts - c.steps;
  if (!explicit_stepper) {
    c.jac = stepper_calls;
    c.lu = attempts;
  }
  return c;
}

}  // namespace bench
