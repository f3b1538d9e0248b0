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

Counts count_ours(const problems::Setup& setup, const problems::Driver& driver) {
  problems::Setup counted = setup;
  real_rhs = setup.rhs;
  real_stepper = setup.stepper;
  counted.rhs = counting_rhs;
  counted.stepper = counting_stepper;
  rhs_calls = 0;
  stepper_calls = 0;
  static problems::Solution solution;
  problems::integrate(counted, driver, solution);
  // The driver evaluates once per step, the stepper twice per attempt; the
  // stepper takes one Jacobian per call and factorises once per attempt.
  Counts c;
  c.steps = stepper_calls;
  c.jac = stepper_calls;
  c.rhs = rhs_calls;
  c.lu = (rhs_calls - stepper_calls) / 2;
  c.rejected = c.lu - c.steps;
  return c;
}

}  // namespace bench
