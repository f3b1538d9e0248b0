// The one check of a run's settings, for every front end alike: the
// command line (status 2, nothing created), the Python module (ValueError
// naming the argument) and C++ callers (the list of messages). It reads
// the settings only and runs nothing, so a caller makes it before it opens
// a file or writes a row.
//
// The rules, setting by setting (setting_rule() says them in words):
//   t0          finite
//   times       finite, strictly increasing, none before t0, at least one
//   rtol        from MIN_RTOL up to (not including) 1: below about 100 ulp
//               of 1 the error test cannot be met in double precision and a
//               run ends in step_too_small after much work (the floor scipy's
//               solve_ivp raises rtol to)
//   atol        positive and finite, each species' too; no floor above 0,
//               since its scale is the unit of the concentrations
//   initial     species of the mechanism, finite and not negative
//   rates       tags of the mechanism's reactions, positive and finite
//   multipliers tags or globs that match some reaction's tag, finite and
//               not negative
//   temperature such that every rate coefficient is positive and finite
//               (the first problem of temperature and rates together)
//   first_step  finite and not negative (0: estimated from the model)
//   max_steps   at least 1
//   threads     from 1 to MAX_THREADS, when the caller chooses a number
//
// The runner (mech/runner.hpp) holds each case of an ensemble to the same
// rules through the per-value checks below.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "mech/compiled.hpp"
#include "mech/run_settings.hpp"

namespace mech {

inline constexpr double MIN_RTOL = 100 * std::numeric_limits<double>::epsilon();
inline constexpr unsigned MAX_THREADS = 4096;

enum class Setting {
  t0, times, rtol, atol, initial, rates, temperature, first_step, max_steps, threads, environment, multipliers
};

// The setting as the Python keyword arguments spell it ("max_steps").
const char* setting_name(Setting setting);
// What a good value is, in words ("at least 1").
std::string setting_rule(Setting setting);

struct BadSetting {
  Setting setting;
  std::string message;  // what is wrong, with the value found
};

// Every problem of the settings, in the order of the table above; empty
// when they can run. threads: the caller's chosen thread count, or none
// (a single run, or one thread per core).
std::vector<BadSetting> check_settings(const Compiled& compiled, const RunSettings& settings,
                                       std::optional<long> threads = std::nullopt);

std::vector<std::string> messages(const std::vector<BadSetting>& problems);
// "message (name: rule)", the problems joined by "; ": one line that names
// each setting at fault and says what it takes.
std::string described(const std::vector<BadSetting>& problems);

// The per-value rules, "" when the value is good.
std::string rtol_problem(double rtol);
std::string atol_problem(double atol);
// A species value of atol or initial: the species exists and the value fits.
std::string species_value_problem(const Mechanism& mechanism, const NamedValue& value, Setting which);

}  // namespace mech
