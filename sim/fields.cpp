#include "sim/fields.hpp"

#include <cmath>
#include <string_view>

#include "sim/decimal.hpp"

namespace sim {
namespace {

std::string right_justified(std::string_view text, int w) {
  if (static_cast<int>(text.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  std::string out(static_cast<std::size_t>(w) - text.size(), ' ');
  out += text;
  return out;
}

std::string non_finite(float v, int w) {
  if (std::isnan(v)) return right_justified("NaN", w);
  const bool negative = v < 0.0f;
  const std::string_view full = negative ? "-Infinity" : "Infinity";
  const std::string_view brief = negative ? "-Inf" : "Inf";
  return right_justified(static_cast<int>(full.size()) <= w ? full : brief, w);
}

// The first `keep` digits of dd (zero-padded), rounded half up on the digit
// that follows. The result has keep + 1 digits when the rounding carries out
// of the first digit, and is empty for keep < 0 unless that carries too.
std::string rounded_digits(const DecimalDigits& dd, int keep) {
  std::string s;
  for (int i = 0; i < keep; ++i) s += i < dd.count ? dd.digits[i] : '0';
  const bool round_up = keep >= 0 && keep < dd.count && dd.digits[keep] >= '5';
  if (!round_up) return s;
  int i = keep - 1;
  for (; i >= 0 && s[static_cast<std::size_t>(i)] == '9'; --i) s[static_cast<std::size_t>(i)] = '0';
  if (i >= 0)
    ++s[static_cast<std::size_t>(i)];
  else
    s.insert(s.begin(), '1');
  return s;
}

// body is the text after the sign and the optional "0"; the sign wins over
// the zero when only one fits.
std::string signed_field(bool negative, bool optional_zero, std::string body, int w) {
  const int needed = static_cast<int>(body.size()) + (negative ? 1 : 0);
  if (optional_zero && needed < w) body.insert(body.begin(), '0');
  if (negative) body.insert(body.begin(), '-');
  return right_justified(body, w);
}

}  // namespace

std::string fixed_field(float v, int w, int d) {
  if (w <= 0) return {};
  if (d < 0) return std::string(static_cast<std::size_t>(w), '*');
  if (!std::isfinite(v)) return non_finite(v, w);
  const DecimalDigits dd = exact_decimal(v);
  // |v| * 10^d rounded, split into integer and fraction digits.
  std::string scaled = rounded_digits(dd, dd.point + d);
  if (static_cast<int>(scaled.size()) < d + 1)
    scaled.insert(0, static_cast<std::size_t>(d + 1) - scaled.size(), '0');
  const std::size_t split = scaled.size() - static_cast<std::size_t>(d);
  std::string integer = scaled.substr(0, split);
  const std::size_t first = integer.find_first_not_of('0');
  integer = first == std::string::npos ? std::string() : integer.substr(first);
  const bool below_one = integer.empty();
  return signed_field(v < 0.0f, below_one, integer + "." + scaled.substr(split), w);
}

std::string exp_field(float v, int w, int d, int e) {
  if (w <= 0) return {};
  if (d < 1 || e < 1) return std::string(static_cast<std::size_t>(w), '*');
  if (!std::isfinite(v)) return non_finite(v, w);
  const DecimalDigits dd = exact_decimal(v);
  std::string digits(static_cast<std::size_t>(d), '0');
  int k = 0;
  if (dd.count > 0) {
    digits = rounded_digits(dd, d);
    k = dd.point;
    if (static_cast<int>(digits.size()) > d) {  // 0.999.. carried to 1.000..
      digits.resize(static_cast<std::size_t>(d));
      ++k;
    }
  }
  std::string exponent = std::to_string(k < 0 ? -k : k);
  if (static_cast<int>(exponent.size()) > e) return std::string(static_cast<std::size_t>(w), '*');
  exponent.insert(0, static_cast<std::size_t>(e) - exponent.size(), '0');
  return signed_field(v < 0.0f, true, "." + digits + "E" + (k >= 0 ? "+" : "-") + exponent, w);
}

std::string int_field(int n, int w) {
  if (w <= 0) return {};
  return right_justified(std::to_string(n), w);
}

std::string free_real(float v) {
  if (std::isfinite(v) && v != 0.0f) {
    const DecimalDigits dd = exact_decimal(v);
    int k = dd.point;  // |v| to 7 digits is 0.s1..s7 x 10^k
    if (static_cast<int>(rounded_digits(dd, 7).size()) > 7) ++k;
    if (k >= 0 && k <= 7) return fixed_field(v, 11, 7 - k) + "    ";
  }
  return exp_field(v, FREE_REAL_WIDTH, 7, 2);
}

}  // namespace sim
