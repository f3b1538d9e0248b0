// How a run steps through rates that change with time: the solver is given
// df/dt of the timed rates (A' = TIME is then integrated exactly by any
// Rosenbrock step, whose order conditions with df/dt make t^2/2 exact,
// where a step without it errs by O(h^2)), and a run whose rates read SUN
// has steps that end on sunrise and sunset themselves (4:30 and 19:30,
// KPP's hours), so that no step interpolates across SUN's kink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mech/parse.hpp"
#include "mech/runner.hpp"

namespace {

struct Stepped {
  mech::Outcome outcome;
  std::vector<double> rows;   // times x species
  std::vector<double> ends;   // every accepted step's end
};

Stepped run(const std::string& text, const std::vector<double>& times, double rtol, double atol) {
  const auto parsed = mech::parse(text, "timed.eqn");
  EXPECT_TRUE(parsed.ok()) << text;
  const mech::Compiled compiled(*parsed.mechanism);
  mech::RunSettings settings;
  settings.times = times;
  settings.rtol = rtol;
  settings.atol = atol;
  mech::Runner runner(compiled, settings);
  Stepped s;
  s.rows.assign(times.size() * compiled.species_count(), std::nan(""));
  s.outcome = runner.run({}, s.rows, {}, [&](double t) { s.ends.push_back(t); });
  return s;
}

TEST(TimedRateSteps, APrimeEqualToTimeIsExactWithTheTimeDerivative) {
  // X is fixed at 1: A' = TIME * X = TIME, A(0) = 0, so A = t^2 / 2.
  const std::string text =
      "#DEFVAR\nA = IGNORE ;\n#DEFFIX\nX = IGNORE ;\n#EQUATIONS\n<R1> X = A : TIME ;\n"
      "#INITVALUES\nA = 0 ;\nX = 1 ;\n";
  const std::vector<double> times{1.0, 10.0, 100.0, 1000.0, 10000.0};
  const Stepped s = run(text, times, 1e-3, 1e-6);
  ASSERT_TRUE(s.outcome.ok()) << s.outcome.message;
  ASSERT_GE(s.ends.size(), 5u) << "more than one step, each of which must be exact";
  for (std::size_t k = 0; k < times.size(); ++k) {
    const double exact = times[k] * times[k] / 2.0;
    EXPECT_NEAR(s.rows[k], exact, 1e-12 * exact) << "t = " << times[k];
  }
}

TEST(TimedRateSteps, ASunRunFromMidnightHasStepsEndingAtSunriseAndSunset) {
  const std::string text = "#EQUATIONS\nA = B : 1e-4*SUN ;\nB = A : 1e-5 ;\n#INITVALUES\nA = 1 ;\n";
  for (const double rtol : {1e-3, 1e-8}) {
    const Stepped s = run(text, {3 * 3600.0, 12 * 3600.0, 24 * 3600.0, 30 * 3600.0}, rtol, 1e-12);
    ASSERT_TRUE(s.outcome.ok()) << s.outcome.message;
    for (const double kink : {16200.0, 70200.0, 86400.0 + 16200.0}) {
      EXPECT_NE(std::find(s.ends.begin(), s.ends.end(), kink), s.ends.end()) << "rtol " << rtol << ": t = " << kink;
      EXPECT_TRUE(std::adjacent_find(s.ends.begin(), s.ends.end(), [&](double a, double b) {
                    return a < kink && b > kink;
                  }) == s.ends.end())
          << "a step straddles t = " << kink;
    }
  }
}

}  // namespace
