// Field sample: the number fields of a fixed set of floats, one value a
// line with its bit pattern, for comparison across builds and CPUs. The
// exact check (tests/repro) proves the fields on the host; this shows that
// every other build writes the same characters, without needing the
// reference's libraries there.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

#include "sim/fields.hpp"

namespace {

constexpr int RANDOM_COUNT = 20000;

void print(float v) {
  std::printf("%08x|%s|%s|%s|%s|%s\n", std::bit_cast<std::uint32_t>(v), sim::fixed_field(v, 5, 2).c_str(),
              sim::fixed_field(v, 11, 4).c_str(), sim::exp_field(v, 9, 3, 2).c_str(),
              sim::exp_field(v, 15, 7, 2).c_str(), sim::free_real(v).c_str());
}

}  // namespace

int main() {
  // Random bit patterns over the whole range, from a fixed seed.
  std::mt19937 bits(5489u);
  for (int i = 0; i < RANDOM_COUNT; ++i) print(std::bit_cast<float>(static_cast<std::uint32_t>(bits())));
  // Every power of ten in range and its neighbours, of both signs: the
  // switch points of the fields.
  for (int k = -45; k <= 38; ++k) {
    const float p = static_cast<float>(std::pow(10.0, k));
    for (float v = std::nextafter(std::nextafter(p, 0.0f), 0.0f), i = 0; i < 5; ++i, v = std::nextafter(v, INFINITY)) {
      print(v);
      print(-v);
    }
  }
  // Halves and eighths, exact decimal ties of the one- to three-decimal fields.
  for (int i = 1; i < 2000; i += 2) print(static_cast<float>(i) / 8.0f);
  return 0;
}
