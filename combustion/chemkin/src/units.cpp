/*
 * Maps unit words to the energy and amount settings and computes the conversions to SI. The two
 * settings are independent: "KCAL/MOLE" matches on its start and sets only the energy, a bare
 * "MOLES" only the amount. An unknown word leaves both as they were.
 */
#include "units.hpp"

#include <cmath>
#include <string>

#include "lines.hpp"

namespace combustion::chemkin::detail {

bool apply_unit_word(std::string_view word, Units& units) {
  const std::string up = upper(word);
  auto starts = [&](const char* prefix) { return up.rfind(prefix, 0) == 0; };
  // The longer names first: KCAL before CAL, KJOU before JOUL, MOLEC before MOLE.
  if (starts("KCAL")) units.energy = EnergyUnit::kcal_per_mole;
  else if (starts("CAL")) units.energy = EnergyUnit::cal_per_mole;
  else if (starts("KJOU") || up == "KJ" || up == "KJ/MOL" || up == "KJ/MOLE") units.energy = EnergyUnit::kjoules_per_mole;
  else if (starts("JOUL") || up == "J" || up == "J/MOL" || up == "J/MOLE") units.energy = EnergyUnit::joules_per_mole;
  else if (starts("KELV") || up == "K") units.energy = EnergyUnit::kelvins;
  else if (starts("EVOL")) units.energy = EnergyUnit::evolts;
  else if (starts("MOLEC")) units.amount = AmountUnit::molecules;
  else if (starts("MOL")) units.amount = AmountUnit::moles;
  else return false;
  return true;
}

// The result is a temperature: 1000 cal/mol is 4184 J/mol, or about 503.2 K.
double ea_over_r(double energy, EnergyUnit unit) {
  switch (unit) {
    case EnergyUnit::cal_per_mole: return energy * 4.184 / gas_constant;
    case EnergyUnit::kcal_per_mole: return energy * 4184.0 / gas_constant;
    case EnergyUnit::joules_per_mole: return energy / gas_constant;
    case EnergyUnit::kjoules_per_mole: return energy * 1000.0 / gas_constant;
    case EnergyUnit::kelvins: return energy;
    // Energy per particle, so it is divided by the Boltzmann constant instead of the gas constant:
    // 1 eV is about 11604.5 K.
    case EnergyUnit::evolts: return energy * 1.602176634e-19 / 1.380649e-23;
  }
  return energy;
}

double rate_factor(double order, AmountUnit unit) {
  const double per_mole = unit == AmountUnit::molecules ? avogadro : 1.0;
  // Order 1 gives 1 in either unit; order 2 gives 1e-6 for moles and 6.02214076e17 for molecules.
  return std::pow(1e-6 * per_mole, order - 1.0);
}

}  // namespace combustion::chemkin::detail
