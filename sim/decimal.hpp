// Exact decimal expansion of a float, for the number fields.
#pragma once

namespace sim {

// |v| = 0.d1 d2 ... d(count) x 10^point exactly, with d1 != 0 and no
// trailing zeros; count is 0 for a zero. A float has at most 112
// significant decimal digits (the smallest subnormal, 2^-149, has 105).
struct DecimalDigits {
  bool negative;
  int count;
  int point;
  char digits[120];
};

// v must be finite.
DecimalDigits exact_decimal(float v);

}  // namespace sim
