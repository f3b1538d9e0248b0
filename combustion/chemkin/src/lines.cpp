#include "lines.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace combustion::chemkin {

ReadError::ReadError(Place place, const std::string& message)
    : std::runtime_error(place.line == 0 ? place.file + ": " + message
                                         : place.file + ":" + std::to_string(place.line) + ":" +
                                               std::to_string(place.column) + ": " + message),
      place_(std::move(place)) {}

namespace detail {

std::vector<Line> split_lines(const std::string& text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  int number = 1;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Everything after '!' is a comment, whatever bytes it holds.
    if (const auto bang = line.find('!'); bang != std::string::npos) line.resize(bang);
    lines.push_back({number, std::move(line)});
    start = end + 1;
    ++number;
  }
  return lines;
}

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

bool blank(std::string_view text) {
  for (char c : text)
    if (!is_blank(c)) return false;
  return true;
}

std::vector<Word> words(const std::string& text) {
  std::vector<Word> found;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    const std::size_t first = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    if (i > first) found.push_back({text.substr(first, i - first), static_cast<int>(first) + 1});
  }
  return found;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::optional<double> number(std::string_view text) {
  if (text.empty() || text.size() > 64) return std::nullopt;
  std::string copy(text);
  for (char& c : copy)
    if (c == 'd' || c == 'D') c = 'E';
  const char* begin = copy.c_str();
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(begin, &end);
  if (end != begin + copy.size() || errno == ERANGE) return std::nullopt;
  // strtod also takes "inf", "nan" and hexadecimal: a file has none of them.
  for (char c : copy)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'E' || c == 'e' || c == '+' || c == '-'))
      return std::nullopt;
  return value;
}

std::string field(const std::string& text, std::size_t first, std::size_t width) {
  if (first >= text.size()) return {};
  std::string part = text.substr(first, width);
  const auto begin = part.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  const auto end = part.find_last_not_of(" \t");
  return part.substr(begin, end - begin + 1);
}

void fail(const std::string& file, int line, int column, const std::string& message) {
  throw ReadError(Place{file, line, column}, message);
}

}  // namespace detail
}  // namespace combustion::chemkin
