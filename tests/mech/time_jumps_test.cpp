// The jumps of rates of time (mech/time_jumps.hpp): where FLOOR and MOD
// of TIME change their whole number, found as the first double with the
// new value, and a run whose steps end there. A rate held over each
// 1200 s (KPP's MCM driver holds its zenith so) is then integrated to the
// closed form of a piecewise-constant coefficient, where steps across the
// jumps are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mech/parse.hpp"
#include "mech/runner.hpp"
#include "mech/time_jumps.hpp"

namespace {

// The expression of a one-reaction file's rate, parsed as a run reads it.
mech::RateExpression rate_of(const std::string& rate) {
  const auto parsed = mech::parse("#EQUATIONS\n<R1> A = B : " + rate + " ;\n#INITVALUES\nA = 1 ;\n", "jumps.eqn");
  EXPECT_TRUE(parsed.ok()) << rate;
  return parsed.ok() ? parsed.mechanism->reactions()[0].rate : mech::RateExpression();
}

double at(const mech::RateExpression& e, double t) { return e.evaluate(mech::RateContext{298.0, 1.0, t}); }

struct JumpCase {
  const char* rate;
  double from, to;
  std::size_t jumps;  // how many a whole-number count of the intervals gives
};

TEST(TimeJumps, EachJumpIsTheFirstTimeOfTheNewValueAndTheValueIsHeldBetween) {
  const JumpCase cases[] = {
      {"1e-4*(1 + FLOOR(TIME/1200))", 0, 7200, 5},
      {"1e-4*(1 + FLOOR(TIME/1200))", 100, 7300, 6},
      {"1e-4*FLOOR((TIME + 300)/600)", 0, 3000, 5},      // 300, 900, ..., 2700
      {"1e-4*(2 + MOD(TIME, 900)/900)", 0, 3600, 3},      // a saw: jumps at 900, 1800, 2700
      {"1e-4*(1 + FLOOR(MOD(TIME, 86400)/3600))", 0, 2 * 86400.0, 47},  // the hour of the day
      {"1e-4*(1 + FLOOR(-TIME/700))", 1, 7000, 9},       // falling
      {"1e-4*EXP(FLOOR(TIME/0.1)*1e-6)", 0, 0.95, 9},     // 0.1 is not a double: rounding decides
      {"1e-4*COS(TIME/1000)", 0, 7200, 0},
  };
  for (const JumpCase& c : cases) {
    SCOPED_TRACE(c.rate);
    const mech::RateExpression e = rate_of(c.rate);
    const mech::RateExpression* rates[] = {&e};
    mech::JumpContext context;
    context.temperature = 298.0;
    const mech::TimeJumps j = mech::time_jumps(rates, context, c.from, c.to);
    EXPECT_TRUE(j.unknown.empty());
    ASSERT_EQ(j.times.size(), c.jumps);
    std::vector<double> ends = j.times;
    ends.insert(ends.begin(), c.from);
    ends.push_back(c.to);
    for (std::size_t k = 1; k + 1 < ends.size(); ++k)
      EXPECT_NE(at(e, ends[k]), at(e, std::nextafter(ends[k], c.from))) << "no jump at t = " << ends[k];
  }
}

TEST(TimeJumps, FloorOrModOfWhatIsNotAStraightLineIsSaidNotGuessed) {
  for (const char* rate : {"1e-4*FLOOR(COS(TIME/1000)*3)", "1e-4*FLOOR(TIME*TIME/1e6)", "1e-4*MOD(SUN, 0.5)",
                           "1e-4*MOD(TIME, 1 + TIME)"}) {
    SCOPED_TRACE(rate);
    const mech::RateExpression e = rate_of(rate);
    EXPECT_NE(mech::unknown_jumps(e, {}), "");
  }
  EXPECT_EQ(mech::unknown_jumps(rate_of("1e-4*FLOOR(TIME/1200)*COS(TIME)"), {}), "");
}

TEST(TimeJumps, ACheckWarnsOfTheRatesWhoseJumpsItCannotWorkOut) {
  const auto parsed = mech::parse(
      "#DEFVAR\nA = IGNORE ;\nB = IGNORE ;\n#INLINE F90_RCONST\n  STEP = FLOOR(C(ind_A)*10)\n#ENDINLINE\n"
      "#EQUATIONS\n<R1> A = B : 1e-4*FLOOR(TIME/1200) ;\n<R2> B = A : 1e-4*STEP ;\n#INITVALUES\nA = 1 ;\n",
      "warned.eqn");
  ASSERT_TRUE(parsed.ok());
  std::vector<int> lines;
  for (const mech::Diagnostic& d : parsed.mechanism->warnings())
    if (d.message.find("FLOOR of a concentration") != std::string::npos) lines.push_back(d.at.line);
  EXPECT_EQ(lines, std::vector<int>{9});
}

// A' = -k(t) A with k = K0 (1 + FLOOR(t / 1200)): A = exp(-integral of k).
double held_decay(double t) {
  constexpr double K0 = 1e-4, C = 1200.0;
  const double whole = std::floor(t / C);
  double integral = K0 * (1 + whole) * (t - whole * C);
  for (double j = 0; j < whole; ++j) integral += K0 * (1 + j) * C;
  return std::exp(-integral);
}

TEST(TimeJumps, ARunEndsItsStepsAtEveryJumpAndMeetsThePiecewiseClosedForm) {
  const auto parsed = mech::parse(
      "#EQUATIONS\n<R1> A = B : 1.0e-4*(1 + FLOOR(TIME/1200)) ;\n#INITVALUES\nA = 1.0 ;\n", "held.eqn");
  ASSERT_TRUE(parsed.ok());
  const mech::Compiled compiled(*parsed.mechanism);
  for (const double rtol : {1e-4, 1e-8}) {
    SCOPED_TRACE(rtol);
    mech::RunSettings settings;
    for (double t = 500; t <= 9000; t += 500) settings.times.push_back(t);
    settings.rtol = rtol;
    settings.atol = 1e-14;
    mech::Runner runner(compiled, settings);
    std::vector<double> rows(settings.times.size() * compiled.species_count());
    std::vector<double> ends;
    const mech::Outcome out = runner.run({}, rows, {}, [&](double t) { ends.push_back(t); });
    ASSERT_TRUE(out.ok()) << out.message;
    for (double jump = 1200; jump < 9000; jump += 1200) {
      EXPECT_NE(std::find(ends.begin(), ends.end(), jump), ends.end()) << "no step ends at t = " << jump;
      EXPECT_TRUE(std::adjacent_find(ends.begin(), ends.end(), [&](double a, double b) {
                    return a < jump && b > jump;
                  }) == ends.end())
          << "a step straddles t = " << jump;
    }
    // Steps that never straddle a jump keep the error of this day well
    // inside rtol (a tenth of it); steps across the jumps come near rtol
    // or beyond it, however many of them the error test rejects.
    const std::size_t a = *parsed.mechanism->species_index("A");
    for (std::size_t k = 0; k < settings.times.size(); ++k)
      EXPECT_NEAR(rows[k * compiled.species_count() + a], held_decay(settings.times[k]), rtol / 4)
          << "t = " << settings.times[k];
    // The error test does not meet the jumps: fewer rejected steps than
    // jumps (across them, each costs a few).
    EXPECT_LT(out.stats.rejected, 7) << out.stats.accepted << " accepted";
  }
}

}  // namespace
