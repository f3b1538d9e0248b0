// Layout of non-finite values in every field: "NaN", "Infinity" and
// "-Infinity", right-justified, shortened to "Inf" and "-Inf" where the long
// word does not fit, asterisks where even that does not. A NaN has no sign.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "sim/fields.hpp"
#include "sim/report.hpp"

namespace {

const float INF = std::numeric_limits<float>::infinity();
const float QNAN = std::numeric_limits<float>::quiet_NaN();
const float NEG_NAN = std::bit_cast<float>(0xffc00000u);
const float SIGNALLING_NAN = std::bit_cast<float>(0x7f800001u);

struct NonFiniteCase {
  const char* corner;
  float v;
  int w;
  const char* fixed;     // fixed_field(v, w, 2)
  const char* exponent;  // exp_field(v, w, 3, 2)
};

const NonFiniteCase CASES[] = {
    {"NaN in the data-record width", QNAN, 9, "      NaN", "      NaN"},
    {"NaN exactly fits", QNAN, 3, "NaN", "NaN"},
    {"NaN too wide", QNAN, 2, "**", "**"},
    {"negative NaN has no sign", NEG_NAN, 5, "  NaN", "  NaN"},
    {"signalling NaN", SIGNALLING_NAN, 4, " NaN", " NaN"},
    {"Infinity in the data-record width", INF, 9, " Infinity", " Infinity"},
    {"Infinity exactly fits", INF, 8, "Infinity", "Infinity"},
    {"Infinity shortened", INF, 7, "    Inf", "    Inf"},
    {"Inf in the time-field width", INF, 5, "  Inf", "  Inf"},
    {"Inf exactly fits", INF, 3, "Inf", "Inf"},
    {"Inf too wide", INF, 2, "**", "**"},
    {"-Infinity exactly fits", -INF, 9, "-Infinity", "-Infinity"},
    {"-Infinity shortened", -INF, 8, "    -Inf", "    -Inf"},
    {"-Inf in the time-field width", -INF, 5, " -Inf", " -Inf"},
    {"-Inf exactly fits", -INF, 4, "-Inf", "-Inf"},
    {"-Inf too wide", -INF, 3, "***", "***"},
    {"no columns", INF, 0, "", ""},
};

TEST(NonFiniteFields, FixedAndExponentFieldsOfEveryWidth) {
  for (const NonFiniteCase& c : CASES) {
    SCOPED_TRACE(c.corner);
    EXPECT_EQ(sim::fixed_field(c.v, c.w, 2), c.fixed);
    EXPECT_EQ(sim::exp_field(c.v, c.w, 3, 2), c.exponent);
  }
}

TEST(NonFiniteFields, FreeFormRealUsesItsFifteenColumns) {
  EXPECT_EQ(sim::free_real(QNAN), "            NaN");
  EXPECT_EQ(sim::free_real(NEG_NAN), "            NaN");
  EXPECT_EQ(sim::free_real(INF), "       Infinity");
  EXPECT_EQ(sim::free_real(-INF), "      -Infinity");
}

// A state that has run off to infinity or NaN still gives a 53-column record.
TEST(NonFiniteFields, DataRecordKeepsItsColumns) {
  const float conc[3] = {QNAN, INF, -INF};
  const std::string record = sim::data_record(INF, conc, QNAN);
  EXPECT_EQ(record, "  Inf,        NaN,   Infinity,  -Infinity,        NaN");
  EXPECT_EQ(record.size(), 53u);
}

}  // namespace
