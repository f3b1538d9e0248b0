/*
 * Turns a reactor state into its time derivative and into the matrix of that derivative's
 * sensitivities. Both paths go from the state through the density to concentrations, then through
 * the kinetics to production rates, and last through the energy equation. start() must run first,
 * since it stores the pressure and density that the later calls read. The evaluations share
 * scratch vectors, so each call overwrites the concentrations and rates left by the one before.
 */
#include "combustion/reactor/reactor.hpp"

#include <algorithm>
#include <cmath>

#include "combustion/kinetics/nasa7.hpp"
#include "combustion/reactor/ideal_gas.hpp"

namespace combustion::reactor {

using kinetics::gas_constant;

Reactor::Reactor(const chemkin::Mechanism& mechanism, Closure closure)
    : kinetics_(mechanism), closure_(closure), c_(mechanism.species.size()), wdot_(mechanism.species.size()) {
  const std::size_t n = mechanism.species.size();
  for (const auto& s : mechanism.species) inverse_w_.push_back(1 / s.molar_mass);
  for (const auto& r : mechanism.reactions)
    pressure_rates_ = pressure_rates_ || r.form == chemkin::RateForm::plog || r.form == chemkin::RateForm::chebyshev;
  // Row-major: entry k * n + l is d wdot_k / d C_l.
  d_wdot_.resize(n * n);
  wdot_t_.resize(n);
  x_.resize(n), dx_.resize(n), h_.resize(n), cp_.resize(n);
  base_.resize(n + 1), shifted_.resize(n + 1), moved_.resize(n + 1);
}

void Reactor::start(double t, double p, std::span<const double> y_mass, std::span<double> state) {
  state[0] = t;
  for (std::size_t k = 0; k < y_mass.size(); ++k) state[1 + k] = y_mass[k];
  // Both values are stored whatever the closure; density() and pressure() return the fixed one and
  // compute the other from the state.
  pressure_ = p;
  density_ = reactor::density(mechanism(), t, p, y_mass);
}

double Reactor::density(std::span<const double> state) const {
  // Isothermal counts as constant volume here, so its density stays fixed too.
  if (closure_ != Closure::constant_pressure) return density_;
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
  // heat lacks a factor R T and capacity a factor R, so R cancels and a single t remains.
  rate[0] = closure_ == Closure::isothermal ? 0.0 : -heat * t / (rho * capacity);
}

}  // namespace combustion::reactor

namespace combustion::reactor {

void Reactor::difference_jacobian(std::span<const double> state, ode::MatrixRef<double> j) {
  const std::size_t size = c_.size() + 1;
  derivative(state, base_);
  std::copy(state.begin(), state.end(), moved_.begin());
  for (std::size_t col = 0; col < size; ++col) {
    // The floors keep the step above zero: an absent species (Y = 0) still moves by about 1.5e-18,
    // where a purely relative step would divide by zero below.
    const double step = 1.4901161193847656e-08 * std::max(std::abs(state[col]), col == 0 ? 1.0 : 1e-10);
    moved_[col] = state[col] + step;
    derivative(moved_, shifted_);
    moved_[col] = state[col];
    // The increment that survives rounding in the sum, which can differ from step; dividing by it
    // matches the state actually evaluated.
    const double h = (state[col] + step) - state[col];
    for (std::size_t row = 0; row < size; ++row) j(row, col) = (shifted_[row] - base_[row]) / h;
  }
}

void Reactor::jacobian(std::span<const double> state, ode::MatrixRef<double> j) {
  // At constant volume the composition and the temperature move the pressure
  // of PLOG and Chebyshev rates, which the kinetics holds fixed.
  if (closure_ != Closure::constant_pressure && pressure_rates_) return difference_jacobian(state, j);
  const std::size_t n = c_.size();
  const double t = state[0];
  const double rho = density(state);
  const auto& species = kinetics_.mechanism().species;
  for (std::size_t k = 0; k < n; ++k) c_[k] = rho * state[1 + k] * inverse_w_[k];
  // wdot_t_ comes back as the temperature derivative at fixed concentrations; at constant pressure
  // the loop over k below adds the part that acts through C.
  kinetics_.composition_jacobian(t, c_, wdot_, d_wdot_, wdot_t_);
  const bool cp = closure_ == Closure::constant_pressure;
  // Isothermal also takes the energy form here, unlike in derivative(); its temperature row is
  // cleared at the end, so the choice does not reach the result.
  const double shift = cp ? 0.0 : 1.0;
  double inverse_w = 0, heat = 0, capacity = 0, capacity_t = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const auto& fit = species[k].thermo;
    inverse_w += state[1 + k] * inverse_w_[k];
    h_[k] = (kinetics::h_over_rt(fit, t) - shift) * gas_constant * t;  // J/mol
    cp_[k] = (kinetics::cp_over_r(fit, t) - shift) * gas_constant;    // J/(mol K), dh_k/dT
    heat += h_[k] * wdot_[k];
    capacity += state[1 + k] * cp_[k] * inverse_w_[k];
    capacity_t += state[1 + k] * kinetics::cp_over_r_slope(fit, t) * gas_constant * inverse_w_[k];
  }
  const double w_mean = 1 / inverse_w;
  const double rate_t = -heat / (rho * capacity);
  // At constant pressure C_l = rho Y_l / W_l with rho = p W / (R T), so
  // dC_l/dY_j = (rho / W_j) (delta_lj - X_l) and d rho / dY_j = -rho W / W_j;
  // in T, dC_l/dT = -C_l / T and d rho / dT = -rho / T. At constant volume
  // rho is fixed and C_l moves with Y_l alone.
  for (std::size_t l = 0; l < n; ++l) x_[l] = cp ? state[1 + l] * w_mean * inverse_w_[l] : 0.0;
  // At constant pressure, adding any species dilutes all the others in the same proportion. That
  // shared effect on wdot_k is summed once into dx_[k], which keeps the column loop below at order
  // n^2 instead of n^3. At constant volume x_ is zero, and so is dx_.
  for (std::size_t k = 0; k < n; ++k) {
    double sum = 0, through_c = 0;
    for (std::size_t l = 0; l < n; ++l) {
      sum += d_wdot_[k * n + l] * x_[l];
      through_c += d_wdot_[k * n + l] * c_[l];
    }
    dx_[k] = sum;
    // d wdot_k / dT along the path: at fixed C, then through C.
    if (cp) wdot_t_[k] -= through_c / t;
  }
  for (std::size_t col = 0; col < n; ++col) {
    const double drho = cp ? -rho * w_mean * inverse_w_[col] : 0.0;
    // Product rule on rho times the specific heat, whose own derivative in Y_col is cp_[col] /
    // W_col.
    const double d_rho_capacity = capacity * drho + rho * cp_[col] * inverse_w_[col];
    double dheat = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const double dwdot = rho * inverse_w_[col] * (d_wdot_[k * n + col] - dx_[k]);
      dheat += h_[k] * dwdot;
      // Quotient rule on W_k wdot_k / rho; the second term vanishes when rho is fixed.
      j(1 + k, 1 + col) = species[k].molar_mass * (dwdot / rho - wdot_[k] * drho / (rho * rho));
    }
    // Quotient rule on rate_t = -heat / (rho capacity): the second term reuses rate_t in place of
    // heat over the squared denominator.
    j(0, 1 + col) = -dheat / (rho * capacity) - rate_t * d_rho_capacity / (rho * capacity);
  }
  // The temperature's column.
  const double drho_t = cp ? -rho / t : 0.0;
  double dheat_t = 0;
  for (std::size_t k = 0; k < n; ++k) {
    // cp_ is the slope of h_ under either closure, since the shift turns h into u and cp into cv
    // together.
    dheat_t += cp_[k] * wdot_[k] + h_[k] * wdot_t_[k];
    j(1 + k, 0) = species[k].molar_mass * (wdot_t_[k] / rho - wdot_[k] * drho_t / (rho * rho));
  }
  const double d_rho_capacity_t = drho_t * capacity + rho * capacity_t;
  j(0, 0) = -dheat_t / (rho * capacity) - rate_t * d_rho_capacity_t / (rho * capacity);
  // derivative() returns a zero temperature rate for this closure, so its whole row must be zero.
  // The temperature column keeps its species entries, as the rates still depend on T.
  if (closure_ == Closure::isothermal)
    for (std::size_t col = 0; col <= n; ++col) j(0, col) = 0;
}

}  // namespace combustion::reactor
