// Reference layout of the number fields, computed in exact integer
// arithmetic (GMP) from the float's binary value, apart from the program's
// own decimal expansion: |v| = m * 2^q exactly, and a value rounded half up
// to the unit 10^p is floor(m * 2^q / 10^p + 1/2), an exact integer.
//
// Written from the field rules alone: right-justified in w columns, blanks
// on the left, w asterisks when the text is wider; "-" for v < 0, a "0"
// before the point of a value whose integer digits are all zero only where
// there is room for it after the sign; "NaN", "Infinity"/"-Infinity",
// "Inf"/"-Inf" when the long word does not fit. Out-of-range decimals or
// digit counts (d < 0 for fixed, d < 1 or e < 1 for exponent) give
// asterisks, w <= 0 an empty text.
#pragma once

#include <string>

namespace fieldref {

std::string fixed(float v, int w, int d);
std::string exponent(float v, int w, int d, int e);
std::string integer(int n, int w);
std::string free_real(float v);

// True when v's exact decimal expansion ends with the digit 5 at 10^(p-1):
// v lies exactly halfway between two multiples of 10^p.
bool is_tie(float v, int p);

}  // namespace fieldref
