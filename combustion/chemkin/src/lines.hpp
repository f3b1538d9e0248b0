// The input as lines without comments, and the words on them, each with its
// place, so that every message can point at the text it is about.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "combustion/chemkin/read.hpp"

namespace combustion::chemkin::detail {

struct Line {
  int number;        // 1-based
  std::string text;  // up to a '!' comment, line end removed
};

struct Word {
  std::string text;
  int column;  // 1-based
};

std::vector<Line> split_lines(const std::string& text);
bool blank(std::string_view text);
std::vector<Word> words(const std::string& text);
std::string upper(std::string_view text);
// A number as CHEMKIN writes it (Fortran D exponents too), or nothing.
std::optional<double> number(std::string_view text);
// The blank-trimmed field [first, first + width) of text (0-based first).
std::string field(const std::string& text, std::size_t first, std::size_t width);

[[noreturn]] void fail(const std::string& file, int line, int column, const std::string& message);

}  // namespace combustion::chemkin::detail
