// The checker: gives the statements of the syntax reader their meaning.
// Names become species (species_table.hpp), rates become coefficients
// checked at the file's temperature, values become initial values; every
// rule it applies is an entry of a table in checker.cpp, with its message.
#pragma once

#include <string>
#include <vector>

#include "findings.hpp"
#include "mech/mechanism.hpp"
#include "species_table.hpp"
#include "syntax.hpp"

namespace mech::detail {

// What a mechanism is made of; meaningful when findings hold no error.
// Species indices of the reactions are those of the variable species and,
// in fixed_reactants, of the fixed ones.
struct Meaning {
  SpeciesTable species;
  std::vector<std::string> variable, fixed;
  std::vector<std::vector<Atoms>> variable_composition, fixed_composition;  // one per species of each
  std::vector<Reaction> reactions;
  std::vector<FileQuantity> quantities;  // concentrations re-indexed to the variable species
  std::vector<double> initial;       // one per variable species
  std::vector<double> fixed_values;  // one per fixed species
  double temperature = DEFAULT_TEMPERATURE;
  RunDefaults run_defaults;
  std::vector<std::string> looked_at, monitored;
  double cfactor = 1.0;
};

Meaning check(Syntax syntax, Findings& findings);

}  // namespace mech::detail
