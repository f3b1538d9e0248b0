// What CHEMKIN refuses in a mechanism that reads well: a reaction whose
// elements do not balance, and two reactions alike not both DUPLICATE.
#pragma once

#include "combustion/chemkin/mechanism.hpp"

namespace combustion::chemkin::detail {

void check_balance(const Mechanism& mechanism);
void check_duplicates(const Mechanism& mechanism);

}  // namespace combustion::chemkin::detail
