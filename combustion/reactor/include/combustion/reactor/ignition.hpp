// The ignition delay of a reactor: the time of the largest dT/dt, located
// on the solver's dense output, and the first time T reaches T0 + 400 K.
//
// The run integrates the reactor from its state to t_end with the double
// solver (Rodas5P by default, dense LU, the Jacobian by finite differences).
// dT/dt is evaluated at the end of every step; around its largest value the
// two steps there are sampled at `samples` points each and a parabola
// through the largest sample and its neighbours gives the time. An Ignition
// owns all its storage: run() allocates nothing.
#pragma once

#include <span>
#include <vector>

#include "combustion/reactor/reactor.hpp"
#include "ode/solver.hpp"

namespace combustion::reactor {

struct IgnitionSettings {
  double t_end = 1;
  double rtol = 1e-8;
  double atol = 1e-20;  // of each mass fraction; the temperature's is atol_temperature
  double atol_temperature = 1e-10;
  ode::Method method = ode::Method::rodas5p;
  long max_steps = 1000000;
};

struct Ignition {
  double delay = 0;             // s: time of the largest dT/dt (0 if none was found)
  double max_rate = 0;          // K/s: that largest dT/dt
  double delay_plus_400 = -1;   // s: first time T = T0 + 400 K, -1 if never
  ode::Result<double> result;   // of the integration; the state at its end is in run()'s state
};

class IgnitionRun {
 public:
  static constexpr std::size_t samples = 16;

  IgnitionRun(Reactor& reactor, const IgnitionSettings& settings);

  // state: the reactor's state at t = 0 (from Reactor::start), overwritten
  // with the state at t_end.
  Ignition run(std::span<double> state);
  // The same through the output times instead (increasing, none before 0;
  // the last is the end, in place of t_end), with the state at each time in
  // states, row after row of size() values, when it is not empty.
  Ignition run(std::span<double> state, std::span<const double> times, std::span<double> states);

 private:
  void refine();
  double temperature_rate(std::span<const double> state);

  Reactor& reactor_;
  IgnitionSettings settings_;
  ode::Solver<double> solver_;
  std::vector<double> atol_, rate_, samples_, sample_times_, sample_rates_;
  Ignition found_;
};

}  // namespace combustion::reactor
