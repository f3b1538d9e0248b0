// An auxiliary line: items "NAME / numbers /" and bare keywords (DUPLICATE).
#pragma once

#include <string>
#include <vector>

#include "lines.hpp"

namespace combustion::chemkin::detail {

struct AuxItem {
  std::string name;            // as written
  int column;                  // of the name
  bool has_values = false;     // a "/ ... /" part followed
  std::vector<Word> values;    // the words between the slashes
};

std::vector<AuxItem> auxiliary_items(const std::string& file, const Line& line);

}  // namespace combustion::chemkin::detail
