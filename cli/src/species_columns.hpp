// The species --species names: each a species' name or a glob (* any
// run of characters, ? one, [...] one of a set), matched against the
// names of a run's components (mech::MechanismModel::component_names()),
// in their order.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Appends the places of the components `names` select to `columns`, and a
// message to `problems` for a name no component has or a glob none matches.
void species_columns(std::span<const std::string> components, std::span<const std::string> names,
                     std::vector<std::size_t>& columns, std::vector<std::string>& problems);

// The place of the component `name`, if there is one.
std::optional<std::size_t> component_index(std::span<const std::string> components, std::string_view name);

}  // namespace cli
