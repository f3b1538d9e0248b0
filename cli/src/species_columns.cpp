#include "species_columns.hpp"

#include <algorithm>

#include <fnmatch.h>

namespace cli {

std::optional<std::size_t> component_index(std::span<const std::string> components, std::string_view name) {
  const auto found = std::find(components.begin(), components.end(), name);
  if (found == components.end()) return std::nullopt;
  return static_cast<std::size_t>(found - components.begin());
}

void species_columns(std::span<const std::string> components, std::span<const std::string> names,
                     std::vector<std::size_t>& columns, std::vector<std::string>& problems) {
  for (const std::string& name : names) {
    if (name.find_first_of("*?[") == std::string::npos) {
      const auto index = component_index(components, name);
      if (!index) problems.push_back("--species: the mechanism has no species '" + name + "'");
      else columns.push_back(*index);
      continue;
    }
    bool any = false;
    for (std::size_t i = 0; i < components.size(); ++i)
      if (fnmatch(name.c_str(), components[i].c_str(), 0) == 0) {
        columns.push_back(i);
        any = true;
      }
    if (!any) {
      std::string message = "--species: no species of the mechanism matches '";
      message.append(name).append("'");
      problems.push_back(std::move(message));
    }
  }
}

}  // namespace cli
