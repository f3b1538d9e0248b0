// The REACTIONS section: reaction lines and the auxiliary lines after each.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "combustion/chemkin/mechanism.hpp"
#include "lines.hpp"
#include "units.hpp"

namespace combustion::chemkin::detail {

// Reads from lines[first] (the line after the REACTIONS keyword line) to END
// or the end of the text into mechanism.reactions; returns the index of the
// line after END.
std::size_t read_reactions(const std::string& file, const std::vector<Line>& lines, std::size_t first,
                           const Units& units, Mechanism& mechanism);

}  // namespace combustion::chemkin::detail
