// The units a REACTIONS line (or a reaction's own UNITS line) gives its
// numbers in, and their conversion to SI with amounts in moles.
#pragma once

#include <optional>
#include <string_view>

namespace combustion::chemkin::detail {

enum class EnergyUnit { cal_per_mole, kcal_per_mole, joules_per_mole, kjoules_per_mole, kelvins, evolts };
enum class AmountUnit { moles, molecules };

struct Units {
  EnergyUnit energy = EnergyUnit::cal_per_mole;
  AmountUnit amount = AmountUnit::moles;
};

// The unit an option word names (CAL/MOLE, KCAL, JOULES/MOLE, KELVINS,
// MOLECULES, ... in any case), applied to units; false if it names none.
bool apply_unit_word(std::string_view word, Units& units);

// Ea/R in K of an activation energy written in unit.
double ea_over_r(double energy, EnergyUnit unit);
// The factor taking a rate coefficient of a reaction of the given order from
// (cm^3/amount)^(order-1)/s to (m^3/mol)^(order-1)/s.
double rate_factor(double order, AmountUnit unit);

inline constexpr double gas_constant = 8.31446261815324;  // J/(mol K): N_A k_B, exact in the SI
inline constexpr double avogadro = 6.02214076e23;      // 1/mol
inline constexpr double one_atmosphere = 101325.0;     // Pa

}  // namespace combustion::chemkin::detail
