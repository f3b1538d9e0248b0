// #CHECK and #CHECKALL: every reaction should keep the atoms they name.
// A reaction that does not is a warning at its statement, with the
// difference (products minus reactants) per atom. Species declared IGNORE
// take no part, as in KPP; nor do species without a declared composition.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "findings.hpp"
#include "mech/mechanism.hpp"
#include "species_table.hpp"
#include "syntax.hpp"

namespace mech::detail {

// reactions: the complete statements of syntax, in order, with species
// indices of the table.
void check_mass_balance(const Syntax& syntax, const SpeciesTable& species, const std::vector<Reaction>& reactions,
                        const std::map<std::string, int>& atoms, Findings& findings);

}  // namespace mech::detail
