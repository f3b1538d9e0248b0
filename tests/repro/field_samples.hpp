// Float samples for the exact field check: random bit patterns over the
// whole range and the floats around the rounding boundaries of a field,
// exact decimal ties included.
#pragma once

#include <cstdint>
#include <vector>

namespace fieldref {

// count bit patterns from a fixed seed: every sign, exponent and fraction,
// NaNs, infinities, zeros and subnormals among them.
std::vector<float> random_patterns(int count, std::uint32_t seed);

// The floats within `reach` steps of each midpoint (j + 1/2) * 10^p, j in
// [jlo, jhi), both signs. When the range holds more than `limit` midpoints,
// the first and last 50 of them and an even spread of the rest.
void add_near_midpoints(std::vector<float>& out, int p, long long jlo, long long jhi,
                        long long limit, int reach = 2);

// Floats in [lo, hi) that lie exactly on a midpoint of the unit 10^p (their
// exact expansion ends with 5 at 10^(p-1)), both signs; at most `limit` of
// them, evenly spread. These are o * 2^(p-1) for odd o divisible by
// 5^max(p, 0).
void add_ties(std::vector<float>& out, int p, double lo, double hi, long long limit);

}  // namespace fieldref
