// Bit patterns and digests of floats for the traces: a trace line names
// exact bits, so two builds compare by their text alone.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace trace {

inline std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// Every NaN as one pattern, for traces where a NaN's sign and payload carry
// no result.
inline std::uint32_t canonical_bits(float v) { return std::isnan(v) ? 0x7fc00000u : bits(v); }

inline constexpr std::uint64_t FNV_START = 0xcbf29ce484222325ull;

// FNV-1a over the bytes (low byte first) of each element's bit pattern.
inline std::uint64_t digest(const float* v, int n, std::uint64_t h = FNV_START,
                            std::uint32_t (*bits_of)(float) = bits) {
  for (int i = 0; i < n; ++i) {
    std::uint32_t b = bits_of(v[i]);
    for (int k = 0; k < 4; ++k, b >>= 8) h = (h ^ (b & 0xffu)) * 0x100000001b3ull;
  }
  return h;
}

}  // namespace trace
