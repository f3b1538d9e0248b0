#include "options.hpp"

#include <cmath>

#include "command_options.hpp"
#include "mech/default_atol.hpp"

namespace cli {

mech::RunSettings run_settings(const RunOptions& o, const std::vector<double>& times) {
  mech::RunSettings settings;
  settings.t0 = o.from;
  settings.times = times;
  settings.rtol = o.rtol;
  settings.atol = o.atol.value_or(mech::PLAIN_ATOL);
  settings.atol_by_species = o.atol_by_species;
  settings.temperature = o.temperature;
  settings.initial = o.initial;
  settings.rates = o.rates;
  settings.multipliers = o.multipliers;
  settings.environment = o.environment;
  settings.definitions = o.definitions;
  settings.linear = o.linear;
  settings.method = o.method;
  return settings;
}

bool read_run_options(int argc, char** argv, int first, RunOptions& o, std::string& error) {
  return read_command_line(argc, argv, first, run_options(), o, error);
}

bool read_sweep_options(int argc, char** argv, int first, RunOptions& o, std::string& error) {
  return read_command_line(argc, argv, first, sweep_options(), o, error);
}

bool output_times(const RunOptions& o, std::vector<double>& times, std::string& error) {
  const int ways = (o.every ? 1 : 0) + (o.times ? 1 : 0) + ((o.log_points || o.first) ? 1 : 0);
  if (ways > 1) {
    error = "give the output times one way only: --every, --times or --log with --first";
    return false;
  }
  const double t0 = o.from;
  if (!std::isfinite(t0)) {
    error = "--from must be finite";
    return false;
  }
  double t1 = 0;
  if (o.to) {
    t1 = *o.to;
  } else if (o.times && !o.times->empty()) {
    t1 = o.times->back();
  } else {
    error = "--to is required";
    return false;
  }
  if (!std::isfinite(t1) || !(t1 > t0)) {
    error = "--to must be finite and after --from";
    return false;
  }
  times.clear();
  times.push_back(t0);
  auto finish = [&] {
    if (times.back() < t1) times.push_back(t1);
    return true;
  };
  if (o.times) {
    for (double t : *o.times) {
      if (!std::isfinite(t) || t <= times.back() || t > t1) {
        error = "--times must increase, after --from and not after --to";
        return false;
      }
      times.push_back(t);
    }
    return finish();
  }
  if (o.log_points || o.first) {
    if (!o.log_points || !o.first) {
      error = "--log and --first go together";
      return false;
    }
    const double first = *o.first;
    if (!std::isfinite(first) || first <= 0 || first <= t0 || first > t1) {
      error = "--first must be positive, after --from and not after --to";
      return false;
    }
    // As powers of ten, so that a first time of 1e-6 gives 1e-05, 0.0001, ...
    // where first * 10^k would give 9.999999999999999e-06.
    const double decade = std::log10(first);
    for (long k = 0;; ++k) {
      const double t = k == 0 ? first
                              : std::pow(10.0, decade + static_cast<double>(k) / static_cast<double>(*o.log_points));
      if (!(t < t1) || t <= times.back()) break;
      times.push_back(t);
      if (times.size() > 10000000) break;
    }
    return finish();
  }
  const double every = o.every ? *o.every : (t1 - t0) / 100.0;
  if (!std::isfinite(every) || every <= 0) {
    error = "--every must be positive";
    return false;
  }
  if ((t1 - t0) / every > 1e7) {
    error = "--every gives more than ten million rows";
    return false;
  }
  // Times from the start, not by accumulation, so that they do not drift.
  for (long k = 1;; ++k) {
    const double t = t0 + static_cast<double>(k) * every;
    if (!(t < t1 - 1e-9 * every)) break;
    times.push_back(t);
  }
  times.push_back(t1);
  return true;
}

}  // namespace cli
