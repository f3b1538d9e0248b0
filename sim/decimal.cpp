#include "sim/decimal.hpp"

#include <bit>
#include <cstdint>
#include <cstdio>

namespace sim {
namespace {

// Little-endian big natural number in base 10^9, large enough for
// 2^24 * 5^149 (about 10^112) and 2^24 * 2^104 (about 10^39).
struct BigNatural {
  static constexpr std::uint32_t BASE = 1000000000u;
  std::uint32_t limb[16] = {};
  int size = 1;

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      const std::uint64_t t = static_cast<std::uint64_t>(limb[i]) * factor + carry;
      limb[i] = static_cast<std::uint32_t>(t % BASE);
      carry = t / BASE;
    }
    while (carry != 0) {
      limb[size++] = static_cast<std::uint32_t>(carry % BASE);
      carry /= BASE;
    }
  }

  // Repeated multiplication by base in chunks whose products fit 64 bits.
  void multiply_power(std::uint32_t base, int exponent, std::uint32_t chunk, int chunk_exponent) {
    for (; exponent >= chunk_exponent; exponent -= chunk_exponent) multiply(chunk);
    std::uint32_t rest = 1;
    for (; exponent > 0; --exponent) rest *= base;
    multiply(rest);
  }

  int to_digits(char* out) const {
    int n = std::snprintf(out, 10, "%u", limb[size - 1]);
    for (int i = size - 2; i >= 0; --i) n += std::snprintf(out + n, 10, "%09u", limb[i]);
    return n;
  }
};

}  // namespace

DecimalDigits exact_decimal(float v) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t biased = (bits >> 23) & 0xffu;
  const std::uint32_t fraction = bits & 0x7fffffu;
  DecimalDigits out{};
  out.negative = (bits >> 31) != 0;
  if (biased == 0 && fraction == 0) return out;

  // |v| = m * 2^e exactly.
  const std::uint32_t m = biased == 0 ? fraction : (fraction | 0x800000u);
  const int e = biased == 0 ? -149 : static_cast<int>(biased) - 150;

  BigNatural big;
  big.limb[0] = m;  // below 2^24, one limb
  if (e >= 0) {
    big.multiply_power(2, e, 1u << 29, 29);
  } else {
    big.multiply_power(5, -e, 1220703125u, 13);  // m*2^e = m*5^-e / 10^-e
  }
  out.count = big.to_digits(out.digits);
  out.point = e >= 0 ? out.count : out.count + e;
  while (out.count > 0 && out.digits[out.count - 1] == '0') --out.count;
  return out;
}

}  // namespace sim
