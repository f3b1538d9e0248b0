// A closed, adiabatic, homogeneous ideal-gas reactor as an ode model.
//
// State y = (T, Y_1 .. Y_K): temperature in K, then the species' mass
// fractions. With rho the density, W_k the molar masses and wdot_k the net
// molar production rates at (T, C_k = rho Y_k / W_k):
//   dY_k/dt = W_k wdot_k / rho
//   constant pressure: rho = p W / (R T),  dT/dt = -sum_k h_k wdot_k / (rho cp)
//   constant volume:   rho fixed,          dT/dt = -sum_k u_k wdot_k / (rho cv)
// h_k, u_k molar enthalpies and energies, cp, cv the mixture's mass-specific
// heats. The fixed pressure or density is taken from the state start() is given.
//
// derivative() allocates nothing; a Reactor serves one thread at a time.
#pragma once

#include <span>
#include <vector>

#include "combustion/chemkin/mechanism.hpp"
#include "combustion/kinetics/kinetics.hpp"
#include "ode/solver.hpp"

namespace combustion::reactor {

// isothermal: constant volume and temperature, dT/dt = 0 (the rates of a
// reactor held in a bath).
enum class Closure { constant_pressure, constant_volume, isothermal };

class Reactor {
 public:
  Reactor(const chemkin::Mechanism& mechanism, Closure closure);

  const chemkin::Mechanism& mechanism() const { return kinetics_.mechanism(); }
  Closure closure() const { return closure_; }
  std::size_t size() const { return 1 + kinetics_.species(); }

  // Writes the state at t, p and mass fractions y_mass into state and fixes
  // the reactor's pressure (constant pressure) or density (constant volume).
  void start(double t, double p, std::span<const double> y_mass, std::span<double> state);

  void derivative(std::span<const double> state, std::span<double> rate);

  // d rate / d state into j (the solver's storage, zeroed by it), analytic:
  // the rate laws differentiated in C and T, through C and the density into
  // the mass fractions, the energy equation with d cp / dT from NASA-7. Falls
  // back to forward differences in every column at constant volume when the
  // mechanism has PLOG or Chebyshev rates, whose pressure then moves with
  // the state.
  void jacobian(std::span<const double> state, ode::MatrixRef<double> j);

  double density(std::span<const double> state) const;
  double pressure(std::span<const double> state) const;

 private:
  void difference_jacobian(std::span<const double> state, ode::MatrixRef<double> j);

  kinetics::Kinetics kinetics_;
  Closure closure_;
  double pressure_ = 0, density_ = 0;
  bool pressure_rates_ = false;  // any PLOG or Chebyshev reaction
  std::vector<double> inverse_w_, c_, wdot_;
  std::vector<double> d_wdot_, wdot_t_, x_, dx_, h_, cp_, base_, shifted_, moved_;  // the Jacobian's
};

}  // namespace combustion::reactor
