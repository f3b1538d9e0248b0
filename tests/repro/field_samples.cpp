/*
 * Produces float inputs for checking decimal rounding, either from raw random bits or aimed at the
 * halfway points of a decimal unit. The two add functions append to the caller's vector; both
 * number their candidates by an integer, which spread thins out when the range exceeds the limit.
 */
#include "tests/repro/field_samples.hpp"

#include <bit>
#include <cmath>
#include <random>

namespace fieldref {
namespace {

void both_signs(std::vector<float>& out, float v) {
  out.push_back(v);
  out.push_back(-v);
}

// Indices spread over [lo, hi): all of them when there are at most limit,
// otherwise the first and last 50 and an even spread between.
template <class Visit>
void spread(long long lo, long long hi, long long limit, Visit visit) {
  const long long count = hi - lo;
  if (count <= 0) return;
  if (count <= limit) {
    for (long long j = lo; j < hi; ++j) visit(j);
    return;
  }
  constexpr long long ENDS = 50;
  for (long long j = lo; j < lo + ENDS; ++j) visit(j);
  for (long long j = hi - ENDS; j < hi; ++j) visit(j);
  // Needs limit above 100 here, since inner is a divisor. One index is taken from each stride of
  // the middle, at a shifting offset: for [0, 1000) and limit 200 the stride is 9, and i = 1
  // visits 50 + 9 + 8 = 67.
  const long long inner = limit - 2 * ENDS;
  const long long stride = (count - 2 * ENDS) / inner;
  for (long long i = 0; i < inner; ++i) visit(lo + ENDS + i * stride + (i * 7919) % stride);
}

}  // namespace

std::vector<float> random_patterns(int count, std::uint32_t seed) {
  std::mt19937 bits(seed);
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits())));
  return out;
}

void add_near_midpoints(std::vector<float>& out, int p, long long jlo, long long jhi,
                        long long limit, int reach) {
  const long double unit = std::pow(10.0L, static_cast<long double>(p));
  spread(jlo, jhi, limit, [&](long long j) {
    const long double mid = (static_cast<long double>(j) + 0.5L) * unit;
    if (mid > static_cast<long double>(std::numeric_limits<float>::max())) return;
    float v = static_cast<float>(mid);
    // Goes down reach floats first, so the loop below can emit 2 * reach + 1 of them upwards, five
    // by default.
    for (int i = 0; i < reach; ++i) v = std::nextafter(v, 0.0f);
    for (int i = 0; i <= 2 * reach; ++i, v = std::nextafter(v, INFINITY)) both_signs(out, v);
  });
}

void add_ties(std::vector<float>& out, int p, double lo, double hi, long long limit) {
  // o = five * (2r + 1), v = o * 2^(p-1), o below 2^24 so that v is a float.
  long long five = 1;
  for (int i = 0; i < p; ++i) {
    five *= 5;
    // 5^10 is 9765625 but 5^11 exceeds 2^24, so p >= 11 adds nothing.
    if (five >= (1LL << 24)) return;
  }
  const double scale = std::ldexp(1.0, p - 1);
  const double omax = std::fmin(hi / scale, static_cast<double>(1LL << 24));
  const double omin = lo / scale;
  const long long rlo = static_cast<long long>(std::ceil((omin / static_cast<double>(five) - 1.0) / 2.0));
  const long long rhi = static_cast<long long>(std::ceil((omax / static_cast<double>(five) - 1.0) / 2.0));
  spread(rlo < 0 ? 0 : rlo, rhi, limit, [&](long long r) {
    const double o = static_cast<double>(five * (2 * r + 1));
    const float v = static_cast<float>(std::ldexp(o, p - 1));
    // The bounds on r came from rounded divisions, so the range is tested again; for very small p,
    // v can underflow to zero.
    if (static_cast<double>(v) >= lo && static_cast<double>(v) < hi && v != 0.0f) both_signs(out, v);
  });
}

}  // namespace fieldref
