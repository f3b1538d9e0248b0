// The THERMO section: the line of common temperatures and then one entry of
// four 80-column lines per species (NASA-7, CHEMKIN-II layout).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "combustion/chemkin/mechanism.hpp"
#include "lines.hpp"

namespace combustion::chemkin::detail {

struct ThermoEntry {
  std::string name;
  std::vector<std::pair<std::string, double>> atoms;  // element symbol (upper case), count
  Nasa7 thermo;
  Place place;
};

// Reads from lines[first] (the line after the THERMO keyword) to END, or to
// the line before the next section keyword, which it returns the index of
// (lines.size() at the end of the text).
std::size_t read_thermo(const std::string& file, const std::vector<Line>& lines, std::size_t first,
                        std::vector<ThermoEntry>& entries);

// A section keyword that starts a line (ELEMENTS, SPECIES, THERMO, REACTIONS
// or their four-letter forms), upper case, or empty.
std::string section_keyword(const std::string& word);

}  // namespace combustion::chemkin::detail
