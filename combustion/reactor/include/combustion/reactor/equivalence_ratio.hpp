// A fuel and an oxidizer mixed at an equivalence ratio phi: phi = 1 holds
// just the oxygen that burns the fuel's C to CO2 and H to H2O.
#pragma once

#include <span>
#include <vector>

#include "combustion/chemkin/mechanism.hpp"

namespace combustion::reactor {

// Mole fractions (normalised) of fuel + (s / phi) oxidizer, s the moles of
// oxidizer per mole of fuel at phi = 1, from the mixtures' C, H and O atoms
// (2 C + H/2 - O needed per mole of fuel, O - 2 C - H/2 offered per mole of
// oxidizer). Throws std::invalid_argument when phi is not positive or the
// oxidizer offers no oxygen.
std::vector<double> mix_at_equivalence_ratio(const chemkin::Mechanism& m, std::span<const double> fuel,
                                             std::span<const double> oxidizer, double phi);

}  // namespace combustion::reactor
