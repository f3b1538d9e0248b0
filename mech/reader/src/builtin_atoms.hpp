// The periodic table KPP's model files include as "atoms": read when no
// file of that name is found, so that a model's compositions can be
// checked without KPP's own copy of it.
#pragma once

#include <string>
#include <string_view>

namespace mech::detail {

// "atoms" or "atoms.kpp", in any case.
bool is_builtin_atoms(std::string_view include_name);
// An #ATOMS section naming every element by its symbol.
std::string builtin_atoms();

}  // namespace mech::detail
