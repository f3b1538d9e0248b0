// Numbers in messages: six significant digits, the %g form.
#pragma once

#include <string>

namespace mech::detail {

std::string number_text(double v);

}  // namespace mech::detail
