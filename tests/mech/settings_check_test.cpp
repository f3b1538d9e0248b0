// The one check of a run's settings: each rule refuses its bad values with
// the setting named, accepts the edges of its range, and agrees with the
// solver underneath, so that what the check lets through never comes back
// from the integration as bad_argument.
#include "mech/settings_check.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "mech/parse.hpp"
#include "mech/run.hpp"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// A <-> B with an Arrhenius step, so that the temperature decides whether
// the coefficients can be had, and a step in daylight only.
const mech::Compiled& two_species() {
  static const mech::Compiled compiled(*mech::parse("#EQUATIONS\n<F> A = B : ARR2(1.0e3, 2000.0, TEMP) ;\n"
                                                    "<R> B = A : 0.5 ;\n<S> B = A : 0.5*SUN ;\n"
                                                    "#INITVALUES\nA = 1.0 ;\n",
                                                    "two.eqn")
                                           .mechanism);
  return compiled;
}

mech::RunSettings good() {
  mech::RunSettings s;
  s.times = {0.0, 1.0, 2.0};
  return s;
}

struct Bad {
  const char* name;
  std::function<void(mech::RunSettings&)> change;
  std::optional<long> threads;
  mech::Setting blamed;
  std::string message;
};

TEST(SettingsCheck, EachBadValueIsRefusedWithItsSettingNamed) {
  const Bad cases[] = {
      {"t0 not finite", [](auto& s) { s.t0 = NaN; }, {}, mech::Setting::t0, "the start time must be finite"},
      {"no times", [](auto& s) { s.times.clear(); }, {}, mech::Setting::times, "no output times"},
      {"time not finite", [](auto& s) { s.times[1] = INF; }, {}, mech::Setting::times, "output time inf is not finite"},
      {"time before t0", [](auto& s) { s.t0 = 0.5; }, {}, mech::Setting::times,
       "output time 0 is before the start time 0.5"},
      {"time repeated", [](auto& s) { s.times[2] = 1.0; }, {}, mech::Setting::times, "output times must increase: 1 after 1"},
      {"time going back", [](auto& s) { s.times = {0.0, 2.0, 1.0}; }, {}, mech::Setting::times,
       "output times must increase: 1 after 2"},
      {"rtol zero", [](auto& s) { s.rtol = 0; }, {}, mech::Setting::rtol, "rtol must be in (0, 1), found 0"},
      {"rtol one", [](auto& s) { s.rtol = 1; }, {}, mech::Setting::rtol, "rtol must be in (0, 1), found 1"},
      {"rtol NaN", [](auto& s) { s.rtol = NaN; }, {}, mech::Setting::rtol, "rtol must be in (0, 1), found nan"},
      {"rtol below the floor", [](auto& s) { s.rtol = 1e-15; }, {}, mech::Setting::rtol,
       "rtol must be at least 2.22045e-14, found 1e-15"},
      {"atol zero", [](auto& s) { s.atol = 0; }, {}, mech::Setting::atol, "atol must be positive and finite, found 0"},
      {"atol negative", [](auto& s) { s.atol = -1e-9; }, {}, mech::Setting::atol,
       "atol must be positive and finite, found -1e-09"},
      {"atol infinite", [](auto& s) { s.atol = INF; }, {}, mech::Setting::atol, "atol must be positive and finite, found inf"},
      {"species atol zero", [](auto& s) { s.atol_by_species = {{"B", 0.0}}; }, {}, mech::Setting::atol,
       "atol for 'B' must be positive and finite, found 0"},
      {"species atol NaN", [](auto& s) { s.atol_by_species = {{"A", NaN}}; }, {}, mech::Setting::atol,
       "atol for 'A' must be positive and finite, found nan"},
      {"species atol unknown", [](auto& s) { s.atol_by_species = {{"Q", 1.0}}; }, {}, mech::Setting::atol,
       "atol for 'Q': the mechanism has no such species"},
      {"initial negative", [](auto& s) { s.initial = {{"A", -1.0}}; }, {}, mech::Setting::initial,
       "initial value for 'A' must be finite and not negative, found -1"},
      {"initial unknown", [](auto& s) { s.initial = {{"Q", 1.0}}; }, {}, mech::Setting::initial,
       "initial value for 'Q': the mechanism has no such species"},
      {"tag unknown", [](auto& s) { s.rates = {{"X", 1.0}}; }, {}, mech::Setting::rates, "no reaction has the tag <X>"},
      {"rate given zero", [](auto& s) { s.rates = {{"R", 0.0}}; }, {}, mech::Setting::rates,
       "rate coefficient of the reaction <R> is 0"},
      // One rule for every given rate, whatever the file's rate was.
      {"rate of a daylight step given zero", [](auto& s) { s.rates = {{"S", 0.0}}; }, {}, mech::Setting::rates,
       "rate coefficient of the reaction <S> is 0 as given; it must be positive and finite"},
      {"rate given negative", [](auto& s) { s.rates = {{"S", -1.0}}; }, {}, mech::Setting::rates,
       "rate coefficient of the reaction <S> is -1 as given"},
      {"rate given NaN", [](auto& s) { s.rates = {{"R", NaN}}; }, {}, mech::Setting::rates,
       "rate coefficient of the reaction <R> is nan as given"},
      {"temperature zero", [](auto& s) { s.temperature = 0.0; }, {}, mech::Setting::temperature,
       "temperature must be positive and finite, found 0"},
      {"coefficient overflowing at the temperature", [](auto& s) { s.temperature = 1e-300; }, {},
       mech::Setting::temperature, "rate coefficient of the reaction <F> is 0"},
      {"first step negative", [](auto& s) { s.first_step = -1e-3; }, {}, mech::Setting::first_step,
       "first_step must be finite and not negative, found -0.001"},
      {"first step NaN", [](auto& s) { s.first_step = NaN; }, {}, mech::Setting::first_step,
       "first_step must be finite and not negative, found nan"},
      {"max steps zero", [](auto& s) { s.max_steps = 0; }, {}, mech::Setting::max_steps, "max_steps must be at least 1"},
      {"no threads", [](auto&) {}, 0, mech::Setting::threads, "threads must be from 1 to 4096, found 0"},
      {"negative threads", [](auto&) {}, -2, mech::Setting::threads, "threads must be from 1 to 4096, found -2"},
      {"too many threads", [](auto&) {}, 4097, mech::Setting::threads, "threads must be from 1 to 4096, found 4097"},
  };
  for (const Bad& c : cases) {
    mech::RunSettings s = good();
    c.change(s);
    const auto problems = mech::check_settings(two_species(), s, c.threads);
    ASSERT_EQ(problems.size(), 1u) << c.name << ": " << mech::described(problems);
    EXPECT_EQ(problems[0].setting, c.blamed) << c.name;
    EXPECT_EQ(problems[0].message.rfind(c.message, 0), 0u) << c.name << ": " << problems[0].message;
    // and the one-line form names the setting and what it takes
    const std::string line = mech::described(problems);
    EXPECT_NE(line.find(std::string("(") + mech::setting_name(c.blamed) + ": " + mech::setting_rule(c.blamed) + ")"),
              std::string::npos)
        << line;
  }
}

TEST(SettingsCheck, EveryProblemIsListedNotOnlyTheFirst) {
  mech::RunSettings s = good();
  s.rtol = 0;
  s.atol = 0;
  s.max_steps = -1;
  const auto problems = mech::check_settings(two_species(), s, 0);
  std::vector<mech::Setting> blamed;
  for (const auto& p : problems) blamed.push_back(p.setting);
  EXPECT_EQ(blamed, (std::vector<mech::Setting>{mech::Setting::rtol, mech::Setting::atol, mech::Setting::max_steps,
                                                mech::Setting::threads}));
}

// The edges of each range pass the check, and then the solver takes them
// too: the run gets past its argument check (here to success).
TEST(SettingsCheck, WhatItAcceptsTheSolverTakes) {
  struct Good {
    const char* name;
    std::function<void(mech::RunSettings&)> change;
    std::optional<long> threads;
  };
  const Good cases[] = {
      {"defaults", [](auto&) {}, {}},
      {"rtol at the floor", [](auto& s) { s.rtol = mech::MIN_RTOL; }, {}},
      {"rtol just below 1", [](auto& s) { s.rtol = std::nextafter(1.0, 0.0); }, {}},
      {"smallest atol", [](auto& s) { s.atol = std::numeric_limits<double>::denorm_min(); }, {}},
      {"smallest species atol", [](auto& s) { s.atol_by_species = {{"B", std::numeric_limits<double>::denorm_min()}}; }, {}},
      {"initial zero", [](auto& s) { s.initial = {{"A", 0.0}}; }, {}},
      {"one time, after t0", [](auto& s) { s.times = {1.0}; }, {}},
      {"only t0", [](auto& s) { s.times = {0.0}; }, {}},
      {"negative t0", [](auto& s) { s.t0 = -1.0; s.times = {-0.5, 0.0}; }, {}},
      {"first step given", [](auto& s) { s.first_step = 1e-6; }, {}},
      {"one step allowed", [](auto& s) { s.max_steps = 1; s.times = {1e-9}; }, {}},
      {"one thread", [](auto&) {}, 1},
      {"most threads", [](auto&) {}, 4096},
  };
  for (const Good& c : cases) {
    mech::RunSettings s = good();
    c.change(s);
    EXPECT_EQ(mech::described(mech::check_settings(two_species(), s, c.threads)), "") << c.name;
    const mech::RunResult r = mech::run(two_species(), {}, s, {});
    EXPECT_NE(r.solver.status, ode::Status::bad_argument) << c.name << ": " << r.solver.message.data();
    EXPECT_TRUE(r.errors.empty()) << c.name;
  }
}

}  // namespace
