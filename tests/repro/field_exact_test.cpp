// The number fields against an exact reference on millions of floats: every
// field kind the program writes, on random bit patterns over the whole range
// and on the floats around its rounding boundaries, exact ties included.
// The reference (field_reference.hpp) rounds in exact integer arithmetic;
// the program's exact decimal expansion is checked against MPFR.
#include <gtest/gtest.h>

#if KINSIM_EXACT_REFERENCE

#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "sim/decimal.hpp"
#include "sim/fields.hpp"
#include "tests/repro/field_reference.hpp"
#include "tests/repro/field_samples.hpp"

namespace {

// Random patterns per kind; the boundary samples bring each kind above
// AT_LEAST values.
constexpr int RANDOM_COUNT = 1 << 18;
constexpr long long AT_LEAST = 1000000;

// One value and the field's parameter that varies within a kind (the
// decimals of the 11-column fixed field; unused elsewhere).
struct Case {
  float v;
  int d;
};

struct Kind {
  const char* name;
  std::function<std::string(float, int)> program;
  std::function<std::string(float, int)> reference;
  std::function<void(std::vector<Case>&, long long& ties)> boundaries;
};

struct Outcome {
  long long checked = 0;
  long long ties = 0;
  long long mismatches = 0;
  std::string first;  // the first few mismatches, one a line
};

std::string describe(float v) {
  char text[64];
  std::snprintf(text, sizeof text, "%08x (%.9g)", std::bit_cast<std::uint32_t>(v), static_cast<double>(v));
  return text;
}

// Appends the values with a fixed parameter, counting the exact ties at p.
void append(std::vector<Case>& cases, const std::vector<float>& values, int d) {
  for (const float v : values) cases.push_back({v, d});
}
long long ties_among(const std::vector<float>& values, int p) {
  long long n = 0;
  for (const float v : values) n += fieldref::is_tie(v, p) ? 1 : 0;
  return n;
}

Outcome check_cases(const Kind& kind, const Case* begin, const Case* end) {
  Outcome out;
  for (const Case* c = begin; c != end; ++c) {
    const std::string got = kind.program(c->v, c->d);
    const std::string want = kind.reference(c->v, c->d);
    ++out.checked;
    if (got == want) continue;
    if (++out.mismatches <= 10)
      out.first += "  " + describe(c->v) + " d=" + std::to_string(c->d) + ": got \"" + got +
                   "\", want \"" + want + "\"\n";
  }
  return out;
}

// The kind's random and boundary cases, checked in a few parallel slices.
Outcome run_kind(const Kind& kind) {
  std::vector<Case> cases;
  const std::vector<float> random = fieldref::random_patterns(RANDOM_COUNT, 20240611u);
  for (std::size_t i = 0; i < random.size(); ++i) cases.push_back({random[i], static_cast<int>(i % 8)});
  long long ties = 0;
  kind.boundaries(cases, ties);
  constexpr std::size_t SLICES = 4;
  std::vector<std::future<Outcome>> slices;
  for (std::size_t s = 0; s < SLICES; ++s)
    slices.push_back(std::async(std::launch::async, check_cases, std::cref(kind),
                                cases.data() + cases.size() * s / SLICES,
                                cases.data() + cases.size() * (s + 1) / SLICES));
  Outcome out;
  out.ties = ties;
  for (auto& slice : slices) {
    const Outcome part = slice.get();
    out.checked += part.checked;
    out.mismatches += part.mismatches;
    out.first += part.first;
  }
  return out;
}

// Rounding boundaries of the fields as the program uses them.

void fixed_5_2_boundaries(std::vector<Case>& cases, long long& ties) {
  std::vector<float> near, exact;
  // Up to 99.995 and the overflow, 20 floats each side of every midpoint.
  fieldref::add_near_midpoints(near, -2, 0, 10000, 10000, 20);
  fieldref::add_ties(exact, -2, 0.0, 100.0, 1000000);
  append(cases, near, 2);
  append(cases, exact, 2);
  ties += ties_among(near, -2) + ties_among(exact, -2);
}

void fixed_11_boundaries(std::vector<Case>& cases, long long& ties) {
  for (int d = 0; d <= 7; ++d) {
    std::vector<float> near, exact;
    long long top = 1;  // 10^(10-d): the first value that no longer fits
    for (int i = 0; i < 10 - d; ++i) top *= 10;
    fieldref::add_near_midpoints(near, -d, 0, top, 10000);
    fieldref::add_ties(exact, -d, 0.0, static_cast<double>(top), 5000);
    append(cases, near, d);
    append(cases, exact, d);
    ties += ties_among(near, -d) + ties_among(exact, -d);
  }
}

// Significant-digit boundaries of every decade 10^(k-1) .. 10^k in reach.
void significant_boundaries(std::vector<Case>& cases, long long& ties, int digits, int kmin,
                            int kmax, long long limit) {
  long long first = 1;
  for (int i = 1; i < digits; ++i) first *= 10;
  for (int k = kmin; k <= kmax; ++k) {
    const int p = k - digits;
    std::vector<float> near, exact;
    fieldref::add_near_midpoints(near, p, first, first * 10, limit);
    fieldref::add_ties(exact, p, std::pow(10.0, k - 1), std::pow(10.0, k), limit);
    append(cases, near, 0);
    append(cases, exact, 0);
    ties += ties_among(near, p) + ties_among(exact, p);
  }
}

// Floats reach from 10^-45 (decade -44) to 3.4e38 (decade 39).
void exp_9_3_boundaries(std::vector<Case>& c, long long& t) { significant_boundaries(c, t, 3, -45, 39, 1000); }
void exp_15_7_boundaries(std::vector<Case>& c, long long& t) { significant_boundaries(c, t, 7, -45, 39, 1000); }
// The fixed branch (decades 0 .. 7) and both switch points: 0.099999995
// (decade -1) and 9999999.5 (decade 7, its last midpoint), 10^7 (decade 8).
void free_real_boundaries(std::vector<Case>& c, long long& t) { significant_boundaries(c, t, 7, -1, 8, 7000); }

const Kind KINDS[] = {
    {"fixed_field(v, 5, 2)", [](float v, int) { return sim::fixed_field(v, 5, 2); },
     [](float v, int) { return fieldref::fixed(v, 5, 2); }, fixed_5_2_boundaries},
    {"fixed_field(v, 11, d), d = 0 .. 7", [](float v, int d) { return sim::fixed_field(v, 11, d); },
     [](float v, int d) { return fieldref::fixed(v, 11, d); }, fixed_11_boundaries},
    {"exp_field(v, 9, 3, 2)", [](float v, int) { return sim::exp_field(v, 9, 3, 2); },
     [](float v, int) { return fieldref::exponent(v, 9, 3, 2); }, exp_9_3_boundaries},
    {"exp_field(v, 15, 7, 2)", [](float v, int) { return sim::exp_field(v, 15, 7, 2); },
     [](float v, int) { return fieldref::exponent(v, 15, 7, 2); }, exp_15_7_boundaries},
    {"free_real(v)", [](float v, int) { return sim::free_real(v); },
     [](float v, int) { return fieldref::free_real(v); }, free_real_boundaries},
};

TEST(FieldExact, EveryFieldKindMatchesTheExactReference) {
  std::vector<std::future<Outcome>> running;
  for (const Kind& kind : KINDS) running.push_back(std::async(std::launch::async, run_kind, std::cref(kind)));
  for (std::size_t i = 0; i < running.size(); ++i) {
    const Outcome out = running[i].get();
    std::printf("%-36s %9lld values, %7lld exact ties, %lld differences\n", KINDS[i].name, out.checked,
                out.ties, out.mismatches);
    EXPECT_GE(out.checked, AT_LEAST) << KINDS[i].name;
    EXPECT_GT(out.ties, 1000) << KINDS[i].name << ": the sample lacks exact ties";
    EXPECT_EQ(out.mismatches, 0) << KINDS[i].name << ", first differences:\n" << out.first;
  }
}

TEST(FieldExact, IntegerFieldsMatchTheReference) {
  std::vector<int> values;
  for (int n = -2000; n <= 2000; ++n) values.push_back(n);
  for (const int n : {std::numeric_limits<int>::min(), std::numeric_limits<int>::min() + 1,
                      std::numeric_limits<int>::max(), -99999999, 999999999})
    values.push_back(n);
  for (const float v : fieldref::random_patterns(1 << 20, 7u)) values.push_back(std::bit_cast<int>(v));
  long long mismatches = 0;
  for (const int n : values)
    for (const int w : {3, 12}) {
      const std::string got = sim::int_field(n, w);
      const std::string want = fieldref::integer(n, w);
      if (got != want && ++mismatches <= 10) ADD_FAILURE() << n << " in " << w << ": got \"" << got << "\", want \"" << want << "\"";
    }
  std::printf("int_field(n, 3) and int_field(n, 12): %zu values each, %lld differences\n", values.size(), mismatches);
  EXPECT_EQ(mismatches, 0);
}

// MPFR's digits of |v| = 0.d1...dn x 10^point, trailing zeros dropped.
std::string mpfr_digits(mpfr_t x, float v, long& point) {
  if (v == 0.0f) return {};
  mpfr_set_flt(x, v, MPFR_RNDN);  // exact: 24 bits
  // Enough digits for the whole expansion (at most 112), so that MPFR does
  // not round: those of m*2^q, or of m*5^-q for q < 0.
  int q = 0;
  const double m = std::frexp(std::fabs(static_cast<double>(v)), &q) * 16777216.0;
  q -= 24;
  const double span = q >= 0 ? q * std::log10(2.0) : -q * std::log10(5.0);
  const auto digits = static_cast<std::size_t>(std::log10(m) + span) + 3;
  char text[200];
  mpfr_exp_t e = 0;
  mpfr_get_str(text, &e, 10, digits, x, MPFR_RNDN);
  std::string out = text[0] == '-' ? text + 1 : text;
  out.erase(out.find_last_not_of('0') + 1);
  point = e;
  return out;
}

Outcome check_expansions(const float* begin, const float* end) {
  mpfr_t x;
  mpfr_init2(x, 24);
  Outcome out;
  for (const float* v = begin; v != end; ++v) {
    if (!std::isfinite(*v)) continue;
    ++out.checked;
    const sim::DecimalDigits dd = sim::exact_decimal(*v);
    long point = 0;
    const std::string want = mpfr_digits(x, *v, point);
    const std::string got(dd.digits, static_cast<std::size_t>(dd.count));
    if (got == want && (*v == 0.0f || dd.point == point) && dd.negative == std::signbit(*v)) continue;
    if (++out.mismatches <= 10)
      out.first += "  " + describe(*v) + ": got 0." + got + "e" + std::to_string(dd.point) +
                   ", MPFR 0." + want + "e" + std::to_string(point) + "\n";
  }
  mpfr_clear(x);
  return out;
}

// The program's exact expansion against MPFR's.
TEST(FieldExact, DecimalExpansionMatchesMpfr) {
  std::vector<float> values = fieldref::random_patterns(1 << 20, 99u);
  for (const std::uint32_t bits : {0x00000001u, 0x007fffffu, 0x00800000u, 0x7f7fffffu, 0x3f800000u,
                                   0x00000000u, 0x80000000u, 0x3dcccccdu})
    values.push_back(std::bit_cast<float>(bits));
  constexpr std::size_t SLICES = 4;
  std::vector<std::future<Outcome>> slices;
  for (std::size_t s = 0; s < SLICES; ++s)
    slices.push_back(std::async(std::launch::async, check_expansions,
                                values.data() + values.size() * s / SLICES,
                                values.data() + values.size() * (s + 1) / SLICES));
  Outcome out;
  for (auto& slice : slices) {
    const Outcome part = slice.get();
    out.checked += part.checked;
    out.mismatches += part.mismatches;
    out.first += part.first;
  }
  std::printf("exact_decimal: %lld finite values, %lld differences\n", out.checked, out.mismatches);
  EXPECT_GE(out.checked, AT_LEAST);
  EXPECT_EQ(out.mismatches, 0) << "first differences:\n" << out.first;
}

}  // namespace

#else

TEST(FieldExact, NeedsMpfrAndGmp) {
  GTEST_SKIP() << "libmpfr-dev and libgmp-dev are not installed: the exact field check is SKIPPED "
                  "(scripts/install-deps installs them as root)";
}

#endif
