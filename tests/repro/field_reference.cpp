/*
 * Lays out numbers as column text. A finite nonzero float is split into an integer times a power
 * of two, scaled by a power of ten and rounded to a digit string, to which the public functions
 * add point, sign and exponent. free_real chooses between the fixed and exponent layouts. The
 * float paths share scratch integers per thread, and each use of ratio overwrites the fraction
 * left by the one before.
 */
#include "tests/repro/field_reference.hpp"

#include <gmp.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace fieldref {
namespace {

// |v| = m * 2^q for a finite v.
struct Binary {
  std::uint32_t m;
  int q;
};

// Drops the sign. Normal floats get their implicit leading bit back, so 1.0 gives m = 2^23, q =
// -23; biased exponent 0 means zero or a subnormal, which has no such bit. Callers rule out
// infinity and NaN first.
Binary binary_of(float v) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t biased = (bits >> 23) & 0xffu;
  const std::uint32_t fraction = bits & 0x7fffffu;
  if (biased == 0) return {fraction, -149};
  return {fraction | 0x800000u, static_cast<int>(biased) - 150};
}

// Scratch integers and the powers of ten, reused: the reference runs
// millions of times.
struct Scratch {
  static constexpr int POWERS = 64;  // 10^0 .. 10^63 cover every float's decades
  mpz_t num, den, t;
  mpz_t power[POWERS];
  Scratch() {
    mpz_inits(num, den, t, nullptr);
    for (int i = 0; i < POWERS; ++i) {
      mpz_init(power[i]);
      mpz_ui_pow_ui(power[i], 10, static_cast<unsigned long>(i));
    }
  }
  ~Scratch() {
    mpz_clears(num, den, t, nullptr);
    for (mpz_t& p : power) mpz_clear(p);
  }
  // Needs i >= 0. Beyond the table the result lives in t and lasts only until the next such call.
  mpz_srcptr ten_to(int i) {
    if (i < POWERS) return power[i];
    mpz_ui_pow_ui(t, 10, static_cast<unsigned long>(i));
    return t;
  }
};
thread_local Scratch scratch;

// num/den = |v| / 10^p.
void ratio(const Binary& b, int p, mpz_ptr num, mpz_ptr den) {
  mpz_set_ui(num, b.m);
  mpz_set_ui(den, 1);
  if (b.q >= 0) mpz_mul_2exp(num, num, static_cast<mp_bitcnt_t>(b.q));
  else mpz_mul_2exp(den, den, static_cast<mp_bitcnt_t>(-b.q));
  mpz_srcptr power = scratch.ten_to(std::abs(p));
  if (p <= 0) mpz_mul(num, num, power);
  else mpz_mul(den, den, power);
}

// Decimal digits of floor(|v| / 10^p + 1/2).
std::string rounded(const Binary& b, int p) {
  mpz_t& num = scratch.num;
  mpz_t& den = scratch.den;
  ratio(b, p, num, den);
  // floor((2 num + den) / (2 den))
  mpz_mul_2exp(num, num, 1);
  // For a ratio of 5/2 this leads to floor((10 + 2) / 4) = 3, so a half goes up.
  mpz_add(num, num, den);
  mpz_mul_2exp(den, den, 1);
  mpz_fdiv_q(num, num, den);
  std::string s(mpz_sizeinbase(num, 10) + 1, '\0');
  mpz_get_str(s.data(), 10, num);
  s.resize(std::char_traits<char>::length(s.data()));
  return s;
}

// Compares |v| with 10^j: negative, zero or positive.
int compare_power(const Binary& b, int j) {
  ratio(b, j, scratch.num, scratch.den);
  return mpz_cmp(scratch.num, scratch.den);
}

// The k with 10^(k-1) <= |v| < 10^k, for v != 0.
int decade(const Binary& b) {
  // The floating-point logarithm is only a first guess; the exact comparisons below move k until
  // both bounds hold. 10 gives k = 2, 0.05 gives k = -1.
  int k = static_cast<int>(std::floor(std::log10(static_cast<double>(b.m)) + b.q * std::log10(2.0))) + 1;
  while (compare_power(b, k - 1) < 0) --k;
  while (compare_power(b, k) >= 0) ++k;
  return k;
}

std::string justify(const std::string& text, int w) {
  if (w <= 0) return {};
  if (static_cast<int>(text.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
}

std::string non_finite(float v, int w) {
  if (std::isnan(v)) return justify("NaN", w);
  const std::string sign = std::signbit(v) ? "-" : "";
  const std::string word = sign + "Infinity";
  return justify(static_cast<int>(word.size()) <= w ? word : sign + "Inf", w);
}

// sign + ["0"] + rest, the zero only when it fits.
std::string with_sign(bool negative, bool may_take_zero, const std::string& rest, int w) {
  const std::string sign = negative ? "-" : "";
  if (may_take_zero && static_cast<int>(sign.size() + 1 + rest.size()) <= w)
    return justify(sign + "0" + rest, w);
  return justify(sign + rest, w);
}

}  // namespace

std::string fixed(float v, int w, int d) {
  if (w <= 0) return {};
  if (d < 0) return std::string(static_cast<std::size_t>(w), '*');
  if (!std::isfinite(v)) return non_finite(v, w);
  std::string n = rounded(binary_of(v), -d);  // |v| * 10^d, rounded
  // Pads to d + 1 digits so that one is left before the point: 0.05 with d = 2 rounds to "5",
  // becomes "005" and splits into "0" and "05".
  if (static_cast<int>(n.size()) <= d) n.insert(0, static_cast<std::size_t>(d + 1) - n.size(), '0');
  std::string whole = n.substr(0, n.size() - static_cast<std::size_t>(d));
  const std::string decimals = n.substr(whole.size());
  const bool no_whole_digits = whole == "0";
  if (no_whole_digits) whole.clear();
  // The sign comes from v, not from the rounded digits: -0.001 with d = 2 gives "-0.00" where it
  // fits, but negative zero gets no sign.
  return with_sign(v < 0.0f, no_whole_digits, whole + "." + decimals, w);
}

std::string exponent(float v, int w, int d, int e) {
  if (w <= 0) return {};
  if (d < 1 || e < 1) return std::string(static_cast<std::size_t>(w), '*');
  if (!std::isfinite(v)) return non_finite(v, w);
  std::string digits(static_cast<std::size_t>(d), '0');
  int k = 0;
  if (v != 0.0f) {
    const Binary b = binary_of(v);
    k = decade(b);
    digits = rounded(b, k - d);
    if (static_cast<int>(digits.size()) > d) {  // rounded up to 10^d
      // 9.996 with d = 3 rounds to "1000" at k = 1; at k = 2 it gives "100", hence 0.100E+02.
      ++k;
      digits = rounded(b, k - d);
    }
  }
  std::string power = std::to_string(std::abs(k));
  if (static_cast<int>(power.size()) > e) return std::string(static_cast<std::size_t>(w), '*');
  power = std::string(static_cast<std::size_t>(e) - power.size(), '0') + power;
  return with_sign(v < 0.0f, true, "." + digits + "E" + (k < 0 ? "-" : "+") + power, w);
}

std::string integer(int n, int w) {
  const long long wide = n;
  std::string digits;
  // The widened value lets llabs take the lowest int. Testing after the insertion gives 0 its one
  // digit.
  for (unsigned long long u = static_cast<unsigned long long>(std::llabs(wide)); ; u /= 10) {
    digits.insert(digits.begin(), static_cast<char>('0' + u % 10));
    if (u < 10) break;
  }
  return justify((n < 0 ? "-" : "") + digits, w);
}

std::string free_real(float v) {
  if (std::isfinite(v) && v != 0.0f) {
    const Binary b = binary_of(v);
    // s = v to 7 significant digits; k its digits before the point.
    int k = decade(b);
    if (rounded(b, k - 7).size() > 7) ++k;
    // 1234.5 has k = 4 and so gets 3 decimals. Eleven columns and four blanks match the 15 of the
    // exponent form.
    if (k >= 0 && k <= 7) return fixed(v, 11, 7 - k) + "    ";
  }
  return exponent(v, 15, 7, 2);
}

bool is_tie(float v, int p) {
  if (!std::isfinite(v) || v == 0.0f) return false;
  // 2 |v| / 10^p is an odd integer.
  ratio(binary_of(v), p, scratch.num, scratch.den);
  mpz_mul_2exp(scratch.num, scratch.num, 1);
  // mpz_divexact needs a division without remainder. At p = 0, 2.5 gives 5, a tie, while 3 gives
  // 6, which is even.
  if (!mpz_divisible_p(scratch.num, scratch.den)) return false;
  mpz_divexact(scratch.num, scratch.num, scratch.den);
  return mpz_odd_p(scratch.num) != 0;
}

}  // namespace fieldref
