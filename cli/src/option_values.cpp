#include "option_values.hpp"

#include <charconv>
#include <utility>

namespace cli {

bool read_number(const std::string& text, double& value) {
  std::string plain = text;
  for (char& c : plain)
    if (c == 'd' || c == 'D') c = 'e';  // Fortran's exponent letter, as in the files
  const char* begin = plain.data();
  const char* end = begin + plain.size();
  if (begin != end && *begin == '+') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  return !plain.empty() && ec == std::errc() && ptr == end;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

bool number(std::string_view option, const std::string& text, double& out, std::string& error) {
  if (read_number(text, out)) return true;
  error = std::string(option) + ": '" + text + "' is not a number";
  return false;
}

bool optional_number(std::string_view option, const std::string& text, std::optional<double>& out,
                     std::string& error) {
  double v = 0;
  if (!number(option, text, v, error)) return false;
  out = v;
  return true;
}

bool number_list(std::string_view option, const std::string& text, std::optional<std::vector<double>>& out,
                 std::string& error) {
  std::vector<double> list;
  for (const std::string& item : split(text, ',')) {
    double v = 0;
    if (!number(option, item, v, error)) return false;
    list.push_back(v);
  }
  out = list;
  return true;
}

bool name_values(std::string_view option, const std::string& text, std::vector<mech::NamedValue>& pairs,
                 double* plain, std::string& error) {
  for (const std::string& item : split(text, ',')) {
    const std::size_t eq = item.find('=');
    double v = 0;
    if (eq == std::string::npos) {
      if (plain != nullptr && read_number(item, v)) {
        *plain = v;
        continue;
      }
      error = std::string(option) + ": '" + item + "' is not " + (plain ? "a number or " : "") + "NAME=value";
      return false;
    }
    const std::string name = item.substr(0, eq);
    if (name.empty() || !read_number(item.substr(eq + 1), v)) {
      error = std::string(option) + ": '" + item + "' is not NAME=value";
      return false;
    }
    pairs.push_back({name, v});
  }
  return true;
}

bool file_name(std::string_view option, const std::string& text, std::string& out, std::string& error) {
  if (text.empty()) {
    error = std::string(option) + " needs a file name";
    return false;
  }
  out = text;
  return true;
}

bool name_list(std::string_view option, const std::string& text, std::optional<std::vector<std::string>>& out,
               std::string& error) {
  std::vector<std::string> names = split(text, ',');
  // A name twice would be two copies of one column.
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (names[i] == names[j]) {
        error = std::string(option) + ": '" + names[i] + "' is named twice";
        return false;
      }
  out = std::move(names);
  return true;
}

bool add_text(std::string_view, const std::string& text, std::vector<std::string>& out, std::string&) {
  out.push_back(text);
  return true;
}

bool read_whole(const std::string& text, long min, long max, long& out) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size() && out >= min && out <= max;
}

}  // namespace cli
