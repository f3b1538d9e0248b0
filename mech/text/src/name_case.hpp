// Keywords, function names and TEMP are read in any case; species names
// are not. ASCII only: a name is ASCII by its syntax.
#pragma once

#include <string>
#include <string_view>

namespace mech::detail {

std::string upper(std::string_view s);
bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace mech::detail
