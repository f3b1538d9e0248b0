#include "species_table.hpp"

namespace mech::detail {

std::size_t SpeciesTable::use(std::string_view name, const Location& where) {
  auto [it, added] = index_.try_emplace(std::string(name), entries_.size());
  if (added) entries_.push_back({it->first, SpeciesRole::variable, false, {}, false, where, false});
  return it->second;
}

std::optional<std::size_t> SpeciesTable::find(std::string_view name) const {
  const auto it = index_.find(std::string(name));
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

}  // namespace mech::detail
