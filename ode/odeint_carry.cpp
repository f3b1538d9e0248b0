#include "ode/odeint_carry.hpp"

#include <cmath>

#include "ode/odeint.hpp"
#include "ode/pause.hpp"

namespace ode {
namespace {

float state[NMAX];
float derivs[NMAX];
float scale[NMAX];
float abs_floor[NMAX];  // atol(i)/rtol, the absolute part of the scale

constexpr float TINY = 1.0e-30f;

}  // namespace

void odeint_carry(float* y, const int& n, const float& x_from, const float& x_to,
                  const float& rtol, const float* atol, float& step, const float& step_min,
                  int& nstepok, int& nstepbad, RhsFn rhs, StepFn stepper) {
  if (n < 1 || n > NMAX) capacity_stop("odeint_carry", "n", n, NMAX);
  nstepok = 0;
  nstepbad = 0;
  if (x_from == x_to) return;

  float x = x_from;
  const float span = static_cast<float>(static_cast<double>(x_to) - x_from);
  float h = span >= 0.0f ? std::fabs(step) : -std::fabs(step);
  for (int i = 0; i < n; ++i) {
    state[i] = y[i];
    abs_floor[i] = static_cast<float>(static_cast<double>(atol[i]) / rtol);
  }

  for (int pass = 1;; ++pass) {
    rhs(x, state, derivs);
    for (int i = 0; i < n; ++i)
      scale[i] = static_cast<float>(
          ((std::fabs(static_cast<double>(h) * derivs[i]) + std::fabs(static_cast<double>(state[i]))) +
           abs_floor[i]) +
          TINY);

    // Cut the step at x_to; remember what it was.
    const float h_uncut = h;
    const double s = static_cast<double>(x) + h;
    const bool cut = (s - x_from) * (s - x_to) > 0.0;
    if (cut) h = static_cast<float>(static_cast<double>(x_to) - x);

    float step_done = 0.0f, step_next = 0.0f;
    stepper(state, derivs, n, x, h, rtol, scale, step_done, step_next, rhs);
    const bool as_tried = h == step_done;
    if (as_tried)
      ++nstepok;
    else
      ++nstepbad;

    if ((static_cast<double>(x) - x_to) * span >= 0.0) {
      // The interval is done: hand on the step for the next one.
      step = cut && as_tried && std::fabs(h_uncut) > std::fabs(step_next) ? h_uncut : step_next;
      break;
    }

    if (std::fabs(step_next) < step_min) runpause("stepsize smaller than minimum in odeint_carry");
    h = step_next;
    if (pass == MAXSTP) {
      runpause("too many steps in odeint_carry");
      return;
    }
  }

  for (int i = 0; i < n; ++i) y[i] = state[i];
}

}  // namespace ode
