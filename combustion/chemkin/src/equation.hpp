// A reaction's equation: its two sides, the arrow, and a third body written
// as "+M" or as "(+M)" / "(+species)".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "combustion/chemkin/mechanism.hpp"

namespace combustion::chemkin::detail {

struct Side {
  std::vector<Term> terms;
  bool plus_m = false;                   // "+M"
  std::optional<std::string> enclosed;   // "(+M)" gives "M", "(+AR)" gives "AR"
};

struct Equation {
  Side left, right;
  bool reversible = true;
  std::string text;  // blanks removed
};

// text: the equation as written, starting at column `column` of line `line`.
Equation parse_equation(const std::string& file, int line, int column, const std::string& text,
                        const std::vector<Species>& species);

}  // namespace combustion::chemkin::detail
