// The chemical equilibrium of an ideal-gas mixture at fixed enthalpy and
// pressure, by element potentials: at the minimum of the Gibbs energy
// every species' chemical potential is the sum of its atoms' potentials,
//   g_k/(RT) + ln(X_k p/p0) = sum_j lambda_j a_jk,
// so n_k = N exp(sum_j lambda_j a_jk - g_k/(RT)) p0/p. Newton's method on the
// potentials lambda_j, ln N and ln T meets the element totals, sum n_k = N
// and the enthalpy. The thermodynamics is the mechanism's own NASA-7; no
// rate enters. Elements absent from the mixture, and the species that
// contain them, are left out (their mole fractions 0).
#pragma once

#include <span>
#include <vector>

#include "combustion/chemkin/mechanism.hpp"

namespace combustion::reactor {

struct Equilibrium {
  double temperature = 0;             // K
  std::vector<double> mole_fractions;  // per species
  std::vector<double> mass_fractions;
  int iterations = 0;
  bool converged = false;
};

// The equilibrium at the enthalpy, pressure and element totals of the
// mixture (t, p, y). The iteration starts from (t_guess, y_guess), by
// default the mixture itself; a state near equilibrium (a reactor's end)
// converges in a few steps, an unburnt one in a few dozen.
Equilibrium equilibrium_hp(const chemkin::Mechanism& m, double t, double p, std::span<const double> y);
Equilibrium equilibrium_hp(const chemkin::Mechanism& m, double t, double p, std::span<const double> y,
                           double t_guess, std::span<const double> y_guess);

// The largest difference of mole fractions between two mixtures.
double max_mole_fraction_difference(std::span<const double> a, std::span<const double> b);

}  // namespace combustion::reactor
