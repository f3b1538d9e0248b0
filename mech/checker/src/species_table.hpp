// The species of a mechanism as the checker comes to know them: each with
// its role, whether a declaration or only a use made it known, its atoms,
// and where it was first seen. Indices are in the order species became
// known, the order of the mechanism's species.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "source.hpp"

namespace mech::detail {

enum class SpeciesRole { variable, fixed };

struct AtomCount {
  std::string atom;
  double count;
};

struct SpeciesEntry {
  std::string name;
  SpeciesRole role = SpeciesRole::variable;
  bool declared = false;               // false: known only by its use
  std::vector<AtomCount> composition;  // empty when not declared
  bool ignore = false;                 // IGNORE in its composition: no mass balance
  Location first_seen;
  bool in_complete_reaction = false;   // written in a reaction read without error
};

class SpeciesTable {
 public:
  // The species called `name`, made known here (used, not declared) if it
  // is new.
  std::size_t use(std::string_view name, const Location& where);
  std::optional<std::size_t> find(std::string_view name) const;

  SpeciesEntry& operator[](std::size_t i) { return entries_[i]; }
  const std::vector<SpeciesEntry>& entries() const { return entries_; }

 private:
  std::vector<SpeciesEntry> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace mech::detail
