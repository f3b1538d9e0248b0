/*
 * Picks run settings out of inlined Fortran or C code without parsing that code as a whole. A
 * block of a kind it reads is cut into lines, comments are dropped, and what is left is split at
 * ';' into statements. When the left side of a statement is a run setting, a small
 * recursive-descent evaluator works out the right side and the result is appended to the caller's
 * list. The evaluator looks names up in that same list, so statements have to be taken in source
 * order.
 */
#include "inline_init.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "name_case.hpp"

namespace mech::detail {

namespace {

constexpr const char* INIT_KINDS[] = {"F90_INIT", "F77_INIT", "C_INIT"};
constexpr const char* RUN_NAMES[] = {"TSTART", "TEND", "DT", "TEMP"};

// sum := product (('+'|'-') product)*; product := unary (('*'|'/') unary)*;
// unary := ('-'|'+') unary | power; power := atom ('**' unary)?;
// atom := number | name assigned before | '(' sum ')'.
class Arithmetic {
 public:
  Arithmetic(std::string_view text, const std::vector<InlineAssignment>& known) : s_(text), known_(known) {}
  // Text left over after a valid sum fails the whole: '3600 s' gives no value rather than 3600.
  std::optional<double> value() {
    const auto v = sum();
    blanks();
    if (!v || i_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  void blanks() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool take(std::string_view op) {
    blanks();
    if (s_.substr(i_, op.size()) != op) return false;
    if (op == "*" && s_.substr(i_, 2) == "**") return false;
    i_ += op.size();
    return true;
  }
  std::optional<double> sum() {
    auto v = product();
    // Folds from the left, so 10 - 4 - 3 is 6 - 3 = 3. A missing operand empties v, which ends the
    // loop and passes the failure up.
    while (v) {
      if (take("+")) { const auto r = product(); v = r ? std::optional(*v + *r) : std::nullopt; }
      else if (take("-")) { const auto r = product(); v = r ? std::optional(*v - *r) : std::nullopt; }
      else break;
    }
    return v;
  }
  std::optional<double> product() {
    auto v = unary();
    while (v) {
      if (take("*")) { const auto r = unary(); v = r ? std::optional(*v * *r) : std::nullopt; }
      else if (take("/")) { const auto r = unary(); v = r ? std::optional(*v / *r) : std::nullopt; }
      else break;
    }
    return v;
  }
  std::optional<double> unary() {
    // The sign is taken before the power, so -2**2 is -(2**2) = -4, as in Fortran.
    if (take("-")) { const auto v = unary(); return v ? std::optional(-*v) : std::nullopt; }
    if (take("+")) return unary();
    auto v = atom();
    if (v && take("**")) {
      // Reading the exponent with unary() groups powers from the right and lets them be signed:
      // 2**3**2 is 2**9 = 512, and 2**-1 is 0.5.
      const auto e = unary();
      v = e ? std::optional(std::pow(*v, *e)) : std::nullopt;
    }
    return v;
  }
  std::optional<double> atom() {
    blanks();
    if (take("(")) {
      const auto v = sum();
      return v && take(")") ? v : std::nullopt;
    }
    const std::size_t begin = i_;
    if (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.')) return number();
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
    const std::string name = upper(s_.substr(begin, i_ - begin));
    // Searched from the back so that the latest assignment counts: after DT = 60 and DT = DT*2,
    // the name DT reads as 120.
    for (auto it = known_.rbegin(); it != known_.rend(); ++it)
      if (upper(it->name) == name) return it->value;
    return std::nullopt;
  }
  // Fortran's 1.0d0 and 1.0_dp as well as C's 1.0e0.
  std::optional<double> number() {
    std::string plain;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') plain += c;
      else if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
        // strtod knows no 'd' exponent, so 1.5d-3 is rewritten as 1.5e-3. The sign is taken here,
        // or it would end the number.
        plain += 'e';
        if (i_ + 1 < s_.size() && (s_[i_ + 1] == '+' || s_[i_ + 1] == '-')) plain += s_[++i_];
      } else break;
      ++i_;
    }
    if (i_ < s_.size() && s_[i_] == '_')
      for (++i_; i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_');) ++i_;
    char* stop = nullptr;
    const double v = std::strtod(plain.c_str(), &stop);
    // strtod must use up all of the text: 1.2.3 or a bare 1d leaves a rest and gives no value.
    return *stop == '\0' && !plain.empty() ? std::optional(v) : std::nullopt;
  }

  std::string_view s_;
  // The caller's output list itself, not a copy: value() has to finish before the new entry is
  // pushed.
  const std::vector<InlineAssignment>& known_;
  std::size_t i_ = 0;
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

bool read_inline_init(const Sources& sources, SourceId source, std::string_view kind, std::size_t begin,
                      std::size_t end, std::vector<InlineAssignment>& out, Findings& findings) {
  bool read = false;
  for (const char* k : INIT_KINDS) read = read || kind == k;
  if (!read) return false;
  const std::string_view text = std::string_view(sources[source].text).substr(begin, end - begin);
  for (std::size_t line = 0; line < text.size();) {
    std::size_t stop = text.find('\n', line);
    if (stop == std::string_view::npos) stop = text.size();
    std::string_view code = text.substr(line, stop - line);
    for (const std::string_view comment : {"!", "//"}) code = code.substr(0, code.find(comment));
    // The bound is <= because a ';' at the end leaves one empty piece: 'DT = 60;' is read at 0 and
    // at 8, and part = 9 ends the loop.
    for (std::size_t part = 0; part <= code.size();) {
      std::size_t semicolon = code.find(';', part);
      if (semicolon == std::string_view::npos) semicolon = code.size();
      const std::string_view statement = trimmed(code.substr(part, semicolon - part));
      const std::size_t equals = statement.find('=');
      const std::string name = upper(trimmed(statement.substr(0, equals)));
      bool run_name = false;
      for (const char* n : RUN_NAMES) run_name = run_name || name == n;
      if (equals != std::string_view::npos && run_name) {
        // Each piece is a view into text, so the pointer difference is its offset in the block,
        // and adding begin makes it an offset in the source.
        const Location at = locate(sources, source, begin + static_cast<std::size_t>(statement.data() - text.data()));
        // Division by zero evaluates to an infinity or NaN without failing, so finiteness is
        // tested here as well.
        if (const auto v = Arithmetic(statement.substr(equals + 1), out).value(); v && std::isfinite(*v))
          out.push_back({name, at, *v});
        else
          findings.warning(at, "the value of " + name + " is not plain arithmetic; it is not used");
      }
      part = semicolon + 1;
    }
    line = stop + 1;
  }
  return true;
}

}  // namespace mech::detail
