/*
 * Checks named rate multipliers against a mechanism and writes their values into one factor per
 * reaction. A name is an exact tag or, if it holds *, ? or [, a shell pattern that may reach
 * several reactions.
 */
#include "mech/multipliers.hpp"

#include <cmath>

#include <fnmatch.h>

#include "number_text.hpp"

namespace mech {

namespace {

bool is_glob(const std::string& name) { return name.find_first_of("*?[") != std::string::npos; }

bool matches(const NamedValue& multiplier, const std::string& tag) {
  // An untagged reaction is matched by no name: "*" scales the tagged ones.
  if (tag.empty()) return false;
  return is_glob(multiplier.name) ? fnmatch(multiplier.name.c_str(), tag.c_str(), 0) == 0 : multiplier.name == tag;
}

}  // namespace

std::string multiplier_problem(const Mechanism& mechanism, const NamedValue& multiplier) {
  // NaN and infinity fail isfinite; zero passes and switches a reaction off.
  if (!(std::isfinite(multiplier.value) && multiplier.value >= 0))
    return "multiplier for '" + multiplier.name + "' must be finite and not negative, found " +
           detail::number_text(multiplier.value);
  if (!is_glob(multiplier.name)) {
    if (mechanism.reaction_index(multiplier.name)) return {};
    return "multiplier for '" + multiplier.name + "': the mechanism has no reaction with that tag";
  }
  for (const Reaction& r : mechanism.reactions())
    if (matches(multiplier, r.tag)) return {};
  return "multiplier for '" + multiplier.name + "': no reaction's tag matches it";
}

// Values are assigned, not multiplied together, so a later entry wins: "R*" at 2 and then "R1" at
// 3 leave R1 at 3. Factors that no entry reaches keep the caller's value, and an error leaves the
// earlier entries applied.
std::string apply_multipliers(const Mechanism& mechanism, std::span<const NamedValue> given, std::span<double> factors) {
  for (const NamedValue& m : given) {
    if (std::string e = multiplier_problem(mechanism, m); !e.empty()) return e;
    if (!is_glob(m.name)) {
      // The check above found this tag, so the index exists.
      factors[*mechanism.reaction_index(m.name)] = m.value;
      continue;
    }
    const auto reactions = mechanism.reactions();
    for (std::size_t r = 0; r < reactions.size(); ++r)
      if (matches(m, reactions[r].tag)) factors[r] = m.value;
  }
  return {};
}

}  // namespace mech
