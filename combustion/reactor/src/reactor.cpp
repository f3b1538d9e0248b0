#include "combustion/reactor/reactor.hpp"

#include "combustion/kinetics/nasa7.hpp"
#include "combustion/reactor/ideal_gas.hpp"

namespace combustion::reactor {

using kinetics::gas_constant;

Reactor::Reactor(const chemkin::Mechanism& mechanism, Closure closure)
    : kinetics_(mechanism), closure_(closure), c_(mechanism.species.size()), wdot_(mechanism.species.size()) {
  for (const auto& s : mechanism.species) inverse_w_.push_back(1 / s.molar_mass);
}

void Reactor::start(double t, double p, std::span<const double> y_mass, std::span<double> state) {
  state[0] = t;
  for (std::size_t k = 0; k < y_mass.size(); ++k) state[1 + k] = y_mass[k];
  pressure_ = p;
  density_ = reactor::density(mechanism(), t, p, y_mass);
}

double Reactor::density(std::span<const double> state) const {
  if (closure_ == Closure::constant_volume) return density_;
  double inverse_w = 0;
  for (std::size_t k = 0; k < inverse_w_.size(); ++k) inverse_w += state[1 + k] * inverse_w_[k];
  return pressure_ / (gas_constant * state[0] * inverse_w);
}

double Reactor::pressure(std::span<const double> state) const {
  if (closure_ == Closure::constant_pressure) return pressure_;
  double inverse_w = 0;
  for (std::size_t k = 0; k < inverse_w_.size(); ++k) inverse_w += state[1 + k] * inverse_w_[k];
  return density_ * gas_constant * state[0] * inverse_w;
}

void Reactor::derivative(std::span<const double> state, std::span<double> rate) {
  const double t = state[0];
  const double rho = density(state);
  const auto& species = kinetics_.mechanism().species;
  for (std::size_t k = 0; k < c_.size(); ++k) c_[k] = rho * state[1 + k] * inverse_w_[k];
  kinetics_.production_rates(t, c_, wdot_);
  // Constant volume trades h for u = h - RT and cp for cv = cp - R, per mole.
  const double shift = closure_ == Closure::constant_volume ? 1.0 : 0.0;
  double heat = 0, capacity = 0;  // sum h_k/(RT) wdot_k, sum Y_k cp_k/(R W_k)
  for (std::size_t k = 0; k < c_.size(); ++k) {
    const auto& fit = species[k].thermo;
    heat += (kinetics::h_over_rt(fit, t) - shift) * wdot_[k];
    capacity += state[1 + k] * (kinetics::cp_over_r(fit, t) - shift) * inverse_w_[k];
    rate[1 + k] = wdot_[k] * species[k].molar_mass / rho;
  }
  rate[0] = -heat * t / (rho * capacity);
}

}  // namespace combustion::reactor
