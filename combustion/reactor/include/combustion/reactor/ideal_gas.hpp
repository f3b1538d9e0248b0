// An ideal-gas mixture described by its mass fractions: mean molar mass,
// density, mass-specific cp, cv, h and u, and the conversions between mole
// and mass fractions. SI units throughout (kg, mol, m^3, J, K, Pa).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "combustion/chemkin/mechanism.hpp"

namespace combustion::reactor {

double mean_molar_mass(const chemkin::Mechanism& m, std::span<const double> y);
double density(const chemkin::Mechanism& m, double t, double p, std::span<const double> y);
double enthalpy_mass(const chemkin::Mechanism& m, double t, std::span<const double> y);
double internal_energy_mass(const chemkin::Mechanism& m, double t, std::span<const double> y);
double cp_mass(const chemkin::Mechanism& m, double t, std::span<const double> y);

std::vector<double> mass_fractions(const chemkin::Mechanism& m, std::span<const double> x);
std::vector<double> mole_fractions(const chemkin::Mechanism& m, std::span<const double> y);

// Moles of each element per kg of mixture: constant in a closed reactor.
std::vector<double> element_moles(const chemkin::Mechanism& m, std::span<const double> y);

// "CH4:1, O2:2, N2:7.52" as mole fractions (normalised) of the mechanism's
// species, a name without an amount counting 1 ("CH4"); throws std::invalid_argument naming an unknown species or a bad number.
std::vector<double> parse_mole_fractions(const chemkin::Mechanism& m, std::string_view text);

}  // namespace combustion::reactor
