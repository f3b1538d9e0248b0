// Reading back what kinsim wrote: a CSV table as header names and numbers
// (an empty field is NaN), for comparing other formats with it bit for bit.
#pragma once

#include <bit>
#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace cli_test {

struct CsvTable {
  std::vector<std::string> comments;  // the '#' lines before the header
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  // Field c of row r as the double it reads back as; NaN when empty.
  double number(std::size_t r, std::size_t c) const {
    const std::string& f = rows[r][c];
    double v = std::nan("");
    if (!f.empty()) std::from_chars(f.data(), f.data() + f.size(), v);
    return v;
  }
  std::size_t column(const std::string& name) const {
    for (std::size_t c = 0; c < header.size(); ++c)
      if (header[c] == name) return c;
    return header.size();
  }
};

// Fields split at commas outside quotes ("" inside them is one quote).
inline CsvTable read_csv(const std::string& text) {
  CsvTable t;
  std::istringstream in(text);
  std::string line;
  auto fields = [](const std::string& l) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < l.size(); ++i) {
      if (l[i] == '"' && quoted && i + 1 < l.size() && l[i + 1] == '"') out.back().push_back(l[++i]);
      else if (l[i] == '"') quoted = !quoted;
      else if (l[i] == ',' && !quoted) out.emplace_back();
      else out.back().push_back(l[i]);
    }
    return out;
  };
  while (std::getline(in, line)) {
    if (t.header.empty() && line.starts_with("#")) t.comments.push_back(line);
    else if (t.header.empty()) t.header = fields(line);
    else t.rows.push_back(fields(line));
  }
  return t;
}

// Same bits, NaN equal to NaN.
inline bool same_bits(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::bit_cast<long long>(a) == std::bit_cast<long long>(b); }

}  // namespace cli_test
