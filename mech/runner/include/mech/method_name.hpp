// The solver's methods by the names the command line and the Python module
// take: the library's own keys (ode::method_key), with "auto" for
// Method::automatic. The names are read off the library's table, so a
// method the solver gains is named here without a change.
#pragma once

#include <string>
#include <string_view>

#include "ode/solver.hpp"

namespace mech {

// "rodas5p", "rodas4", ..., and "auto" for Method::automatic.
const char* method_name(ode::Method method);
// The Method a name names, in any case (also "automatic"); false when it
// names none.
bool method_from_name(std::string_view name, ode::Method& method);
// Every name, as a sentence's list: "rodas5p, rodas4, ... or auto".
std::string method_names();

}  // namespace mech
