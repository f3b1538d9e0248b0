#include "equation.hpp"

#include <cctype>

#include "lines.hpp"

namespace combustion::chemkin::detail {

namespace {

struct Compact {
  std::string text;
  std::vector<int> column;  // column of text[i] in the line
};

Compact compact(const std::string& text, int column) {
  Compact c;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != ' ' && text[i] != '\t') {
      c.text.push_back(text[i]);
      c.column.push_back(column + static_cast<int>(i));
    }
  return c;
}

class SideReader {
 public:
  SideReader(const std::string& file, int line, const Compact& eq, std::size_t first, std::size_t last,
             const std::vector<Species>& species)
      : file_(file), line_(line), eq_(eq), first_(first), last_(last), species_(species) {}

  Side read() {
    Side side;
    std::string s = eq_.text.substr(first_, last_ - first_);
    std::vector<int> cols(eq_.column.begin() + static_cast<long>(first_), eq_.column.begin() + static_cast<long>(last_));
    if (const auto open = s.find("(+"); open != std::string::npos) {
      const auto close = s.find(')', open);
      if (close == std::string::npos) fail(file_, line_, cols[open], "'(+' without its ')'");
      side.enclosed = s.substr(open + 2, close - open - 2);
      if (side.enclosed->empty()) fail(file_, line_, cols[open], "'(+)' names no third body");
      s.erase(open, close - open + 1);
      cols.erase(cols.begin() + static_cast<long>(open), cols.begin() + static_cast<long>(close) + 1);
    }
    std::size_t pos = 0;
    auto column_at = [&](std::size_t p) { return p < cols.size() ? cols[p] : (cols.empty() ? 1 : cols.back() + 1); };
    if (s.empty()) fail(file_, line_, column_at(0), "a side of the equation has no species");
    while (pos < s.size()) {
      std::size_t length = match(s, pos);
      double coefficient = 1;
      std::size_t at = pos;
      if (length == 0) {
        std::size_t digits = pos;
        while (digits < s.size() && (std::isdigit(static_cast<unsigned char>(s[digits])) || s[digits] == '.')) ++digits;
        if (digits > pos) {
          const auto value = number(s.substr(pos, digits - pos));
          if (!value || !(*value > 0)) fail(file_, line_, column_at(pos), "bad stoichiometric coefficient");
          coefficient = *value;
          at = digits;
          length = match(s, at);
        }
      }
      if (length == 0) {
        if (at < s.size() && (s[at] == 'M' || s[at] == 'm') && (at + 1 == s.size() || s[at + 1] == '+')) {
          if (side.plus_m) fail(file_, line_, column_at(at), "a second '+M' on one side");
          side.plus_m = true;
          pos = at + 1;
        } else {
          std::size_t end = s.find('+', at + 1);
          if (end == std::string::npos) end = s.size();
          fail(file_, line_, column_at(at), "unknown species '" + s.substr(at, end - at) + "'");
        }
      } else {
        side.terms.push_back({found_, coefficient});
        pos = at + length;
      }
      if (pos < s.size()) {
        if (s[pos] != '+') fail(file_, line_, column_at(pos), "'+' expected between species");
        ++pos;
        if (pos == s.size()) fail(file_, line_, column_at(pos), "a species expected after '+'");
      }
    }
    if (side.terms.empty()) fail(file_, line_, column_at(0), "a side of the equation has no species");
    return side;
  }

 private:
  // The length of the longest species name at pos that ends at a '+' or the
  // end (names may hold '+', '(' and digits), 0 if none; sets found_.
  std::size_t match(const std::string& s, std::size_t pos) {
    std::size_t best = 0;
    for (std::size_t k = 0; k < species_.size(); ++k) {
      const std::string& name = species_[k].name;
      if (name.size() > best && s.compare(pos, name.size(), name) == 0 &&
          (pos + name.size() == s.size() || s[pos + name.size()] == '+')) {
        best = name.size();
        found_ = k;
      }
    }
    return best;
  }

  const std::string& file_;
  int line_;
  const Compact& eq_;
  std::size_t first_, last_;
  const std::vector<Species>& species_;
  std::size_t found_ = 0;
};

}  // namespace

Equation parse_equation(const std::string& file, int line, int column, const std::string& text,
                        const std::vector<Species>& species) {
  const Compact c = compact(text, column);
  Equation eq;
  eq.text = c.text;
  std::size_t arrow = c.text.find("<=>"), width = 3;
  if (arrow == std::string::npos) {
    arrow = c.text.find("=>"), width = 2;
    if (arrow != std::string::npos) eq.reversible = false;
    else arrow = c.text.find('='), width = 1;
  }
  if (arrow == std::string::npos) fail(file, line, column, "no '=', '=>' or '<=>' in the equation");
  if (c.text.find('=', arrow + width) != std::string::npos)
    fail(file, line, c.column[c.text.find('=', arrow + width)], "a second '=' in the equation");
  eq.left = SideReader(file, line, c, 0, arrow, species).read();
  eq.right = SideReader(file, line, c, arrow + width, c.text.size(), species).read();
  return eq;
}

}  // namespace combustion::chemkin::detail
