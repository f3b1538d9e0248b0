// The options of `kinsim run` and `kinsim sweep`, read from the command
// line (their tables: command_options.hpp) and turned into output times and
// run settings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mech/run.hpp"
#include "option_values.hpp"  // read_number, split

namespace cli {

// Where the options are kept; their defaults are those of the tables.
struct RunOptions {
  std::string mechanism;
  double from = 0;
  std::optional<double> to;
  std::optional<double> every;
  std::optional<std::vector<double>> times;
  std::optional<long> log_points;  // per decade
  std::optional<double> first;
  double rtol = 0;
  std::optional<double> atol;  // else the mechanism's default (mech/default_atol.hpp)
  std::vector<mech::NamedValue> atol_by_species;
  std::optional<double> temperature;
  std::vector<mech::NamedValue> initial;
  std::vector<mech::RateOverride> rates;
  std::vector<mech::NamedValue> multipliers;  // --scale, in order
  mech::EnvironmentSettings environment;       // --pressure, --rh, --lat, --lon, --date
  std::vector<mech::QuantityText> definitions;  // --define, in order
  std::string out;   // empty: standard output
  std::string plot;  // empty: no plot
  std::optional<std::vector<std::string>> species;
  std::vector<std::string> vary;  // sweep's: each --vary as given
  unsigned threads = 0;           // sweep's: 0 for one per core
  bool help = false;
  std::vector<std::string> include_dirs;  // where #INCLUDE looks after the file's own directory
  bool strict = false;                    // check's: every warning is an error
  std::string units;                      // run's --units: "ppb", "ppm" or empty for the file's
  std::optional<double> air;              // run's --air: molecules cm-3
  bool write_rates = false;               // run's --rates: every reaction's rate, beside --out
  std::vector<std::string> budgets;       // run's --budget: species whose budgets go beside --out
  mech::Linear linear = mech::Linear::automatic;  // --linear
  ode::Method method = ode::Method::rodas5p;      // --method
};

// Reads argv[first ..] as run's (sweep's) options; on a problem returns
// false with error set to a one-line message (without the usage line).
bool read_run_options(int argc, char** argv, int first, RunOptions& options, std::string& error);
bool read_sweep_options(int argc, char** argv, int first, RunOptions& options, std::string& error);

// The output times from --from/--to and --every, --times or --log/--first
// (default: 100 equal intervals). Starts with the start time; ends with
// --to. On a problem returns false with error set.
bool output_times(const RunOptions& options, std::vector<double>& times, std::string& error);

// The run settings the options ask for, at the given output times.
mech::RunSettings run_settings(const RunOptions& options, const std::vector<double>& times);

}  // namespace cli
