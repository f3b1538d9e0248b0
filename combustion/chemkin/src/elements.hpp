// Standard atomic weights of the elements mechanisms use.
#pragma once

#include <optional>
#include <string_view>

namespace combustion::chemkin::detail {

// kg/mol, for an upper-case symbol; nothing for an unknown one.
std::optional<double> atomic_mass(std::string_view symbol);

}  // namespace combustion::chemkin::detail
