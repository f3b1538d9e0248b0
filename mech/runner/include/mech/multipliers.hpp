// Multipliers on rate coefficients, as a run gives them: by a reaction's
// tag or a glob of tags (* any run of characters, ? one, [...] one of a
// set), each a factor on the coefficient that keeps its dependence on time
// and state (a photolysis rate scaled by 0.5 is still zero at night),
// unlike a rate given in place of the expression (RunSettings::rates),
// which is constant. A multiplier also scales a given rate.
//
// Entries apply in order, each setting the factor of every reaction it
// matches: a later entry wins over an earlier one, as a case's win over
// the shared ones.
#pragma once

#include <span>
#include <string>

#include "mech/mechanism.hpp"
#include "mech/run_settings.hpp"

namespace mech {

// "" when the multiplier is good: its name matches some reaction's tag,
// and its factor is finite and not negative. The message names it.
std::string multiplier_problem(const Mechanism& mechanism, const NamedValue& multiplier);

// factors[r] = the factor of the last entry of `given` whose name matches
// reaction r's tag; the others are left as they are (1 to begin with).
// "" or the first entry's problem (multiplier_problem). Allocates nothing
// for a plain tag; a glob is matched by fnmatch.
std::string apply_multipliers(const Mechanism& mechanism, std::span<const NamedValue> given, std::span<double> factors);

}  // namespace mech
