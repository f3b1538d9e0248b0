#include "combustion/reactor/ignition.hpp"

#include <cmath>

namespace combustion::reactor {

IgnitionRun::IgnitionRun(Reactor& reactor, const IgnitionSettings& settings)
    : reactor_(reactor),
      settings_(settings),
      solver_(reactor.size(), settings.method),
      atol_(reactor.size(), settings.atol),
      rate_(reactor.size()),
      samples_(2 * samples * reactor.size()),
      sample_times_(2 * samples),
      sample_rates_(2 * samples) {
  atol_[0] = settings.atol_temperature;
}

double IgnitionRun::temperature_rate(std::span<const double> state) {
  reactor_.derivative(state, rate_);
  return rate_[0];
}

// The largest dT/dt lies in the two steps held in the samples: its time from
// the largest sample and a parabola through it and its neighbours.
void IgnitionRun::refine() {
  const std::size_t n = reactor_.size(), count = 2 * samples;
  std::size_t top = 0;
  for (std::size_t j = 0; j < count; ++j) {
    sample_rates_[j] = temperature_rate(std::span<const double>(samples_).subspan(j * n, n));
    if (sample_rates_[j] > sample_rates_[top]) top = j;
  }
  double t = sample_times_[top], value = sample_rates_[top];
  if (top > 0 && top + 1 < count) {
    const double t0 = sample_times_[top - 1], t1 = sample_times_[top], t2 = sample_times_[top + 1];
    const double f0 = sample_rates_[top - 1], f1 = sample_rates_[top], f2 = sample_rates_[top + 1];
    // Vertex of the parabola through three points, in divided differences.
    const double d01 = (f1 - f0) / (t1 - t0), d12 = (f2 - f1) / (t2 - t1), d012 = (d12 - d01) / (t2 - t0);
    if (d012 < 0) {
      const double vertex = (t0 + t1) / 2 - d01 / (2 * d012);
      if (vertex > t0 && vertex < t2) {
        t = vertex;
        value = f0 + d01 * (vertex - t0) + d012 * (vertex - t0) * (vertex - t1);
      }
    }
  }
  if (value > found_.max_rate) found_.delay = t, found_.max_rate = value;
}

Ignition IgnitionRun::run(std::span<double> state) {
  const double times[] = {settings_.t_end};
  return run(state, times, {});
}

Ignition IgnitionRun::run(std::span<double> state, std::span<const double> times, std::span<double> states) {
  const std::size_t n = reactor_.size();
  found_ = Ignition{};
  const double t_target = state[0] + 400;
  double max_end = -INFINITY, previous_end = -INFINITY;
  bool previous_was_max = false;
  std::size_t steps = 0;

  ode::Settings<> s;
  s.rtol = settings_.rtol;
  s.atol_each = atol_;
  s.autonomous = true;
  s.max_steps = settings_.max_steps;
  auto rhs = [this](double, std::span<const double> y, std::span<double> dydt) { reactor_.derivative(y, dydt); };
  auto on_step = [&](const ode::StepView<double>& step) {
    // Samples of this step in the half of the buffer the previous step did not use.
    const std::size_t half = steps++ % 2;
    for (std::size_t j = 0; j < samples; ++j) {
      const double t = step.t_start() + step.step() * static_cast<double>(j + 1) / samples;
      const std::size_t slot = half * samples + j;
      sample_times_[slot] = j + 1 == samples ? step.t() : t;
      auto out = std::span<double>(samples_).subspan(slot * n, n);
      if (j + 1 == samples) std::copy(step.state().begin(), step.state().end(), out.begin());
      else step.state_at(t, out);
    }
    const double end = temperature_rate(step.state());
    // The peak is in this step or the one before when the previous step's end
    // was the largest so far and this one's is lower.
    if (previous_was_max && end < previous_end) {
      if (half == 0) {
        // Keep time order in the buffer: the older step first.
        for (std::size_t j = 0; j < samples * n; ++j) std::swap(samples_[j], samples_[samples * n + j]);
        for (std::size_t j = 0; j < samples; ++j) std::swap(sample_times_[j], sample_times_[samples + j]);
        refine();
        for (std::size_t j = 0; j < samples * n; ++j) std::swap(samples_[j], samples_[samples * n + j]);
        for (std::size_t j = 0; j < samples; ++j) std::swap(sample_times_[j], sample_times_[samples + j]);
      } else {
        refine();
      }
    }
    previous_was_max = end >= max_end;
    if (end > max_end) max_end = end;
    previous_end = end;
    if (found_.delay_plus_400 < 0 && step.state()[0] >= t_target) {
      // Bisection on the dense output of T.
      double lo = 0, hi = 1;
      if (step.state_at_start()[0] >= t_target) hi = 0;
      for (int k = 0; k < 60 && hi > 0; ++k) {
        const double mid = (lo + hi) / 2;
        (step.value(mid, 0) >= t_target ? hi : lo) = mid;
      }
      found_.delay_plus_400 = step.t_start() + hi * step.step();
    }
    return true;
  };
  auto jac = [this](double, std::span<const double> y, ode::MatrixRef<double> j) { reactor_.jacobian(y, j); };
  found_.result = solver_.integrate(ode::Problem{rhs, jac}, 0.0, state, times, states, s, ode::NoObserver{}, on_step);
  return found_;
}

}  // namespace combustion::reactor
