/*
 * Looks up the index of a species, fixed species or reaction in maps that MechanismBuilder fills;
 * an unknown name gives nullopt, and so does an empty tag, since untagged reactions are not
 * entered.
 */
#include "mech/mechanism.hpp"

namespace mech {

std::optional<std::size_t> Mechanism::species_index(std::string_view name) const {
  auto it = species_by_name_.find(name);
  if (it == species_by_name_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::size_t> Mechanism::fixed_index(std::string_view name) const {
  auto it = fixed_by_name_.find(name);
  if (it == fixed_by_name_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::size_t> Mechanism::reaction_index(std::string_view tag) const {
  auto it = reaction_by_tag_.find(tag);
  if (it == reaction_by_tag_.end()) return std::nullopt;
  return it->second;
}

}  // namespace mech
