// Rates that change with time: KPP's diurnal factor SUN at hours worked out
// by hand, and mechanisms whose rates follow TIME or SUN integrated against
// closed forms, so that a rate frozen over a step or an output interval, or
// taken at the wrong time, shows; a rate that fails at a time the run
// reaches ends it, naming the reaction, its place and that time.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mech/parse.hpp"
#include "mech/rate_laws.hpp"
#include "mech/runner.hpp"
#include "mech/timed_rates.hpp"

namespace {

constexpr double HOUR = 3600.0;

TEST(Sun, AtHoursWorkedOutByHand) {
  // SUN = (1 + cos(pi x)) / 2 with x = (2h - 24) / 15 squared with its sign:
  // at 8:00 and 16:00 x = -/+ (8/15)^2, cos(pi 64/225) by hand 0.62660381;
  // at 6:00 and 30:00 (6:00 on day 1) x = -(12/15)^2.
  struct Hour {
    double hour, sun;
  };
  const Hour HOURS[] = {
      {4.5, 0.0},  {12.0, 1.0}, {19.5, 0.0}, {8.0, 0.81330190568223061028}, {16.0, 0.81330190568223061028},
      {6.0, 0.28711035421746461325}, {30.0, 0.28711035421746461325}, {2.0, 0.0}, {4.4, 0.0}, {19.6, 0.0},
      {23.0, 0.0}, {24.0 + 12.0, 1.0},
  };
  for (const Hour& h : HOURS) EXPECT_NEAR(mech::sun_factor(h.hour * HOUR), h.sun, 1e-15) << h.hour;
  EXPECT_EQ(mech::sun_factor(8.0 * HOUR), mech::sun_factor(16.0 * HOUR));
}

struct Integrated {
  mech::Outcome outcome;
  std::vector<double> rows;  // times x species
  std::size_t a = 0;         // A's column
};

Integrated integrate(const std::string& text, const std::vector<double>& times, double rtol = 1e-10) {
  const auto parsed = mech::parse(text, "m.eqn");
  EXPECT_TRUE(parsed.ok()) << text;
  const mech::Compiled compiled(*parsed.mechanism);
  mech::RunSettings settings;
  settings.times = times;
  settings.rtol = rtol;
  settings.atol = 1e-14;
  mech::Runner runner(compiled, settings);
  Integrated r;
  r.rows.assign(times.size() * compiled.species_count(), std::nan(""));
  r.outcome = runner.run({}, r.rows);
  r.a = *parsed.mechanism->species_index("A");
  return r;
}

// A(t) / A(0) = exp(-integral of k from 0 to t), the integral by Simpson's
// rule on a fine grid, with the test's own SUN.
double sun_here(double t) {
  const double h = std::fmod(t / HOUR, 24.0);
  if (h < 4.5 || h > 19.5) return 0.0;
  const double x = (2.0 * h - 24.0) / 15.0;
  return (1.0 + std::cos(M_PI * x * std::fabs(x))) / 2.0;
}
double decay(const std::function<double(double)>& k, double t) {
  const int n = 20000;  // even
  const double dt = t / n;
  double sum = k(0) + k(t);
  for (int i = 1; i < n; ++i) sum += (i % 2 ? 4.0 : 2.0) * k(i * dt);
  return std::exp(-sum * dt / 3.0);
}

TEST(TimeDependentRates, FollowTheirClosedFormsOverADay) {
  struct Case {
    const char* name;
    const char* rate;
    std::function<double(double)> k;
  };
  const Case CASES[] = {
      {"sun", "1e-3*SUN", [](double t) { return 1e-3 * sun_here(t); }},
      {"time", "1e-9*TIME", [](double t) { return 1e-9 * t; }},
  };
  std::vector<double> times;
  for (int h = 0; h <= 24; ++h) times.push_back(h * HOUR);
  for (const Case& c : CASES) {
    const Integrated r = integrate(std::string("#EQUATIONS\nA = B : ") + c.rate + " ;\n#INITVALUES\nA = 1 ;\n", times);
    ASSERT_TRUE(r.outcome.ok()) << c.name << ": " << r.outcome.message;
    for (std::size_t i = 0; i < times.size(); ++i) {
      const double expected = decay(c.k, times[i]);
      EXPECT_NEAR(r.rows[i * 2 + r.a], expected, 1e-7 * expected + 1e-12) << c.name << " at " << times[i];
    }
  }
}

TEST(TimeDependentRates, ANegativeRateEndsTheRunNamingTheReactionAndTheTime) {
  const Integrated r = integrate("#EQUATIONS\n<R1> A = B : 1e-3 ;\n<R2> B = A : 1e-3*(1 - TIME/1000) ;\n#INITVALUES\nA = 1 ;\n",
                    {0.0, 500.0, 1500.0, 2000.0});
  EXPECT_EQ(r.outcome.status, ode::Status::non_finite);
  EXPECT_NE(r.outcome.message.find("reaction <R2> (m.eqn:3)"), std::string::npos) << r.outcome.message;
  EXPECT_NE(r.outcome.message.find("at TIME = 1000 s"), std::string::npos) << r.outcome.message;
  EXPECT_EQ(r.outcome.rows, 2u);  // 0 and 500 reached, the rest not
  EXPECT_LE(r.outcome.t_reached, 1000.0);
}

TEST(TimeDependentRates, ARateThatIsZeroAtNightIsAllowed) {
  // Midnight to 4:00: SUN is 0 throughout, nothing reacts.
  const Integrated r = integrate("#EQUATIONS\nA = B : 1e-3*SUN ;\n#INITVALUES\nA = 1 ;\n", {0.0, 2 * HOUR, 4 * HOUR});
  ASSERT_TRUE(r.outcome.ok()) << r.outcome.message;
  EXPECT_EQ(r.rows[2 * 2 + r.a], 1.0);
}

}  // namespace

// The coefficients of time are kept from the last time asked for and
// reused while it stays; those of the state are evaluated at every call.
// Whatever came before, the coefficients at (t, y) are, bit for bit, those
// a fresh evaluation at (t, y) gives: in a sequence that revisits times and
// states as a step's derivative, Jacobian and df/dt do.
TEST(TimeDependentRates, KeptCoefficientsOfTimeAreFreshOnesBitForBit) {
  const char* text =
      "#DEFVAR\nA = IGNORE ;\nB = IGNORE ;\nC = IGNORE ;\n"
      "#INLINE F90_RCONST\n  RO2 = C(ind_A) + C(ind_B)\n  LIGHT = J(4)*SUN\n#ENDINLINE\n"
      "#EQUATIONS\n<R1> A = B : J(4) ;\n<R2> B = C : 2.5e-3*SUN + 1e-9*TIME ;\n<R3> C = A : 1e-2*RO2*J(1)/(J(1) + 1e-6) ;\n"
      "<R4> A + B = C : 3e-4*RO2 + KMT01 ;\n<R5> C = B : 7e-3 + LIGHT*M/M ;\n<R6> B = A : 0.25 ;\n";
  const auto parsed = mech::parse(text, "m.eqn");
  ASSERT_TRUE(parsed.ok());
  const mech::Compiled compiled(*parsed.mechanism);
  std::vector<double> kept(compiled.reaction_count());
  ASSERT_EQ(compiled.rate_coefficients(298, {}, kept), "");
  std::vector<std::uint32_t> reactions;
  compiled.changing_reactions(mech::Environment{}, {}, reactions);
  ASSERT_EQ(reactions.size(), 5u);  // all but R6 (R5 reads time through LIGHT)
  const mech::Environment environment;
  const mech::RateContext context{298.0};
  mech::TimedRates rates(compiled, kept, reactions, context, {}, &environment);
  const std::vector<double> y1{1e8, 2e8, 3e8}, y2{1.5e8, 2e8, 4e8};
  struct Call {
    double t;
    const std::vector<double>* y;
  };
  const double noon = 12 * HOUR, later = noon + 1e-3;
  const Call CALLS[] = {{noon, &y1}, {noon, &y2}, {later, &y2}, {noon, &y2}, {noon, &y1}, {later, &y1}, {later, &y2}};
  for (const Call& c : CALLS) {
    ASSERT_TRUE(rates.at(c.t, *c.y));
    std::vector<double> fresh_k(compiled.reaction_count());
    ASSERT_EQ(compiled.rate_coefficients(298, {}, fresh_k), "");
    mech::TimedRates fresh(compiled, fresh_k, reactions, context, {}, &environment);
    ASSERT_TRUE(fresh.at(c.t, *c.y));
    for (std::size_t r = 0; r < kept.size(); ++r)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(kept[r]), std::bit_cast<std::uint64_t>(fresh_k[r]))
          << "R" << r + 1 << " at " << c.t << " after the calls before";
  }
}

// Which quantities a run's definitions make change with time: those that
// read TIME or SUN or a changing quantity before them, and the built-in
// ones after a changing air (their formulas read M, O2, N2 and H2O); a
// rate that reads none of them keeps the coefficient of its case.
TEST(TimeDependentRates, TheQuantitiesADefinitionOfTimeMakesChange) {
  struct Case {
    std::vector<mech::QuantityText> definitions;
    std::vector<std::string> changing;  // some of them, by name
    std::size_t count;                  // all of them
  };
  const std::size_t after_zenith = mech::QUANTITY_COUNT - 1 - mech::Q_ZENITH;  // KMT01 ... KBPPN
  const Case CASES[] = {
      {{}, {}, 0},
      {{{"ZENITH", "min(89.5*pi/180, abs(2*pi*TIME/86400 - pi))"}, {"M", "2.5e19"}}, {}, 0},
      {{{"H2O", "1e17*SUN"}}, {"H2O", "KMT01", "KBPPN"}, 1 + after_zenith},
      {{{"M", "2.5e19*(1 + 1e-9*TIME)"}, {"O2", "5e18"}}, {"M", "N2", "H2O", "KMT01", "KBPPN"}, 3 + after_zenith},
      {{{"ZENITH", "TIME/86400"}, {"KMT01", "1e-12*EXP(-ZENITH)"}}, {"KMT01"}, 1},
      {{{"H2O", "1e17*SUN"}, {"KMT01", "1e-12"}, {"KMT02", "1e-12*KMT01"}, {"KMT03", "1e-30*H2O"}},
       {"H2O", "KMT03", "KMT04"}, after_zenith - 1},
  };
  for (const Case& c : CASES) {
    mech::Environment environment;
    ASSERT_EQ(mech::make_environment({}, c.definitions, environment), "");
    const auto changing = environment.quantities_of_time();
    for (const std::string& name : c.changing) EXPECT_TRUE(changing[*mech::find_quantity(name)]) << name;
    EXPECT_EQ(changing.count(), c.count);
  }
  // KRO2NO reads TEMP alone: with the zenith of time, not a rate of time;
  // with the air of time, it is (every built-in after the air counts).
  const auto parsed = mech::parse("#EQUATIONS\nA = B : KRO2NO ;\nB = A : J(1) ;\n", "m.eqn");
  ASSERT_TRUE(parsed.ok());
  const mech::Compiled compiled(*parsed.mechanism);
  const std::vector<mech::QuantityText> of_time{{"ZENITH", "TIME/86400"}}, air_of_time{{"M", "2.5e19*SUN"}};
  mech::Environment zenith;
  ASSERT_EQ(mech::make_environment({}, of_time, zenith), "");
  EXPECT_FALSE(compiled.reads_any_of(0, zenith.quantities_of_time()));
  mech::Environment air;
  ASSERT_EQ(mech::make_environment({}, air_of_time, air), "");
  EXPECT_TRUE(compiled.reads_any_of(0, air.quantities_of_time()));
}
