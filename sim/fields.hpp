// Fixed-width number fields of the screen lines and the data records.
//
// Each field is right-justified in w columns, blanks on the left. Digits are
// those of the exact binary value of the float, rounded to the digits shown
// with a remainder of one half or more rounding up in magnitude. A value that
// does not fit is written as w asterisks. Non-finite values are written as
// "NaN", "Infinity" or "-Infinity", shortened to "Inf" and "-Inf" in fields
// too narrow for the long form.
#pragma once

#include <string>

namespace sim {

// [-][0].ddd with d decimals. The "0" before the point of a value below 1 is
// written only where the field has room for it, after the sign. Zero is
// written as positive.
std::string fixed_field(float v, int w, int d);

// [-][0].d1...ddE+kk: d significant digits (d1 != 0 unless v is 0), the sign
// of k ("+" for k >= 0) and |k| in e digits. The "0" as for fixed_field.
std::string exp_field(float v, int w, int d, int e);

// Decimal digits of n with "-" for negatives.
std::string int_field(int n, int w);

// The 15-column real of free-form lines: fixed_field(v, 11, 7 - k) and four
// blanks when v != 0 and 0.1 <= |s| < 10^7 (s: v to 7 significant digits, k:
// the digits of s before the point), otherwise exp_field(v, 15, 7, 2).
std::string free_real(float v);

inline constexpr int FREE_REAL_WIDTH = 15;
inline constexpr int FREE_INT_WIDTH = 12;

}  // namespace sim
