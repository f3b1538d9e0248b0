#include "command_options.hpp"

#include <cctype>
#include <limits>
#include <string>
#include <string_view>

#include "mech/environment.hpp"
#include "mech/method_name.hpp"
#include "mech/settings_check.hpp"
#include "option_values.hpp"
#include "options.hpp"

namespace cli {

namespace {

using O = RunOptions;

// The output times, the tolerances and the case: run's and sweep's.
constexpr Option INCLUDE_DIR{.name = "--include-dir", .value = "DIR",
                               .help = "where #INCLUDE looks after the including file's\ndirectory (then KINSIM_MECH_PATH)",
                               .repeats = true, .read = store<&O::include_dirs, add_text>};

constexpr Option LINEAR{.name = "--linear", .value = "dense|band|sparse|auto",
                        .help = "how the Jacobian is stored and factorised; auto:\n"
                                "dense for small mechanisms, else the cheapest of\n"
                                "dense, band and sparse for the pattern",
                        .fallback = "auto",
                        .read = [](O& o, std::string_view name, const std::string& value, std::string& error) {
                          if (!mech::linear_from_name(value, o.linear)) {
                            error.assign(name).append(": '").append(value).append("' is not dense, band, sparse or auto");
                            return false;
                          }
                          return true;
                        }};

constexpr Option METHOD{.name = "--method", .value = "NAME",
                        .help = "the solver's method, one it names (a name it\n"
                                "lacks lists them), or auto: chosen from rtol",
                        .fallback = "rodas5p",
                        .read = [](O& o, std::string_view name, const std::string& value, std::string& error) {
                          if (!mech::method_from_name(value, o.method)) {
                            error.assign(name).append(": '").append(value).append("' is not ").append(
                                mech::method_names());
                            return false;
                          }
                          return true;
                        }};

// A number of the environment's settings.
template <double mech::EnvironmentSettings::*Field>
bool environment_number(O& o, std::string_view name, const std::string& value, std::string& error) {
  double v = 0;
  if (!read_number(value, v)) {
    error.assign(name).append(": '").append(value).append("' is not a number");
    return false;
  }
  o.environment.*Field = v;
  return true;
}

// A quantity's name as --define gives it: blanks around it do not count,
// and a known one in any case is that one.
std::string quantity_shown(std::string_view name) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  if (const auto q = mech::find_quantity(name)) return std::string(mech::quantity_names()[*q]);
  std::string upper(name);  // J57 and j57 are one photolysis number
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}
bool same_quantity(std::string_view a, std::string_view b) { return quantity_shown(a) == quantity_shown(b); }

constexpr Option ENVIRONMENT[] = {
    Option{.name = "--pressure", .value = "P", .help = "pressure in hPa: M = P / (k_B TEMP)", .fallback = "1013.25",
           .read = environment_number<&mech::EnvironmentSettings::pressure>},
    Option{.name = "--rh", .value = "PERCENT", .help = "relative humidity over water: H2O", .fallback = "50",
           .read = environment_number<&mech::EnvironmentSettings::relative_humidity>},
    Option{.name = "--lat", .value = "DEG", .help = "latitude, north positive (the solar zenith angle)",
           .fallback = "0", .read = environment_number<&mech::EnvironmentSettings::latitude>},
    Option{.name = "--lon", .value = "DEG", .help = "longitude, east positive", .fallback = "0",
           .read = environment_number<&mech::EnvironmentSettings::longitude>},
    Option{.name = "--date", .value = "YYYY-MM-DD", .help = "the date at TIME 0 (00:00 UT)", .fallback = "2000-03-20",
           .read = [](O& o, std::string_view name, const std::string& value, std::string& error) {
             const auto days = mech::date_days(value);
             if (!days) {
               error.assign(name).append(": '").append(value).append("' is not a date YYYY-MM-DD");
               return false;
             }
             o.environment.date = *days;
             return true;
           }},
    Option{.name = "--define", .value = "NAME=EXPR",
           .help = "a quantity the rates read (M, O2, N2, H2O, ZENITH,\n"
                   "KMT01, ...) as an expression of TIME, TEMP and the\n"
                   "quantities before it",
           .repeats = true,
           .read = [](O& o, std::string_view name, const std::string& value, std::string& error) {
             const std::size_t equals = value.find('=');
             if (equals == std::string::npos || equals == 0) {
               error.assign(name).append(": '").append(value).append("' is not NAME=EXPR");
               return false;
             }
             mech::QuantityText definition{value.substr(0, equals), value.substr(equals + 1)};
             // A second definition of one quantity would silently replace the first.
             for (const mech::QuantityText& d : o.definitions)
               if (same_quantity(d.name, definition.name)) {
                 error.assign(name).append(": ").append(quantity_shown(definition.name)).append(" is defined twice");
                 return false;
               }
             o.definitions.push_back(std::move(definition));
             return true;
           }},
};

constexpr std::array SHARED = {
    INCLUDE_DIR,
    Option{.name = "--from", .value = "T0", .help = "start time", .fallback = "0", .read = store<&O::from, number>},
    Option{.name = "--to", .value = "T1", .help = "end time (required, except with --times: the last one)",
           .read = store<&O::to, optional_number>},
    Option{.name = "--every", .value = "DT", .help = "a row every DT from T0",
           .read = store<&O::every, optional_number>},
    Option{.name = "--times", .value = "t1,t2,...", .help = "rows at these times",
           .read = store<&O::times, number_list>},
    Option{.name = "--log", .value = "N", .help = "N rows per decade from --first to T1",
           .read = [](O& o, std::string_view, const std::string& value, std::string& error) {
             long points = 0;
             if (!read_whole(value, 1, std::numeric_limits<long>::max(), points)) {
               error = "--log: '" + value + "' is not a positive whole number of points per decade";
               return false;
             }
             o.log_points = points;
             return true;
           }},
    Option{.name = "--first", .value = "T",
           .help = "the first of the --log rows\n"
                   "(without --every, --times or --log: 100 equal intervals;\n"
                   "always a row at T0 and T1)",
           .read = store<&O::first, optional_number>},
    Option{.name = "--rtol", .value = "R", .help = "relative tolerance", .fallback = "1e-6",
           .read = store<&O::rtol, number>},
    Option{.name = "--atol", .value = "A,NAME=A,...",
           .help = "absolute tolerance of every species (A), or of some\n"
                   "(NAME=A); both may be given: --atol 1e-10,O=1e-3.\n"
                   "Default: 1 for a file in molecules cm-3 (one with a\n"
                   "fixed M or AIR, a CFACTOR, or rates that read the\n"
                   "air), else 1e-12",
           .read = [](O& o, std::string_view name, const std::string& value, std::string& error) {
             double every = 0;
             if (!name_values(name, value, o.atol_by_species, &every, error)) return false;
             // Only a plain A replaces the mechanism's default.
             for (const std::string& item : split(value, ','))
               if (item.find('=') == std::string::npos) o.atol = every;
             return true;
           }},
    Option{.name = "--temp", .value = "T", .help = "temperature in K (default: TEMP of the file, else 298.15)",
           .read = store<&O::temperature, optional_number>},
    Option{.name = "--init", .value = "NAME=V,...", .help = "initial values in place of the file's",
           .repeats = true,
           .read = [](O& o, std::string_view name, const std::string& value, std::string& error) {
             return name_values(name, value, o.initial, nullptr, error);
           }},
    Option{.name = "--rate", .value = "TAG=K,...", .help = "rate coefficients in place of the file's, by reaction tag",
           .repeats = true,
           .read = [](O& o, std::string_view name, const std::string& value, std::string& error) {
             std::vector<mech::NamedValue> pairs;
             if (!name_values(name, value, pairs, nullptr, error)) return false;
             for (const auto& p : pairs) o.rates.push_back({p.name, p.value});
             return true;
           }},
    Option{.name = "--scale", .value = "TAG=F,...",
           .help = "multiply rate coefficients by F, by reaction tag or a\n"
                   "glob of tags ('R1*'), keeping their dependence on time\n"
                   "and state (--rate replaces one by a constant); the last\n"
                   "that matches a reaction wins",
           .repeats = true,
           .read = [](O& o, std::string_view name, const std::string& value, std::string& error) {
             return name_values(name, value, o.multipliers, nullptr, error);
           }},
    Option{.name = "--species", .value = "A,B", .help = "the columns to write (default: every species, in\nfile order)",
           .read = store<&O::species, name_list>},
    LINEAR,
    METHOD,
    ENVIRONMENT[0], ENVIRONMENT[1], ENVIRONMENT[2], ENVIRONMENT[3], ENVIRONMENT[4], ENVIRONMENT[5],
};

constexpr std::array RUN_OWN = {
    Option{.name = "--out", .value = "FILE",
           .help = "write the table to FILE (default: standard output),\n"
                   "in the format its suffix names (below)",
           .read = store<&O::out, file_name>},
    Option{.name = "--plot", .value = "FILE.png",
           .help = "draw the written species against time (gnuplot);\n"
                   "the y axis is logarithmic when they span more than\n"
                   "three decades",
           .read = store<&O::plot, file_name>},
    Option{.name = "--units", .value = "ppb|ppm",
           .help = "the table in mixing ratios of the air density (--air,\n"
                   "else the fixed species M or AIR); default: the\n"
                   "file's units (molecules cm-3)",
           .read = [](O& o, std::string_view, const std::string& value, std::string& error) {
             if (value != "ppb" && value != "ppm") {
               error = "--units: '" + value + "' is not ppb or ppm";
               return false;
             }
             o.units = value;
             return true;
           }},
    Option{.name = "--air", .value = "N", .help = "the air density for --units, in molecules cm-3",
           .read = store<&O::air, optional_number>},
    Option{.name = "--rates", .value = "",
           .help = "also write every reaction's rate (its flux, the table's\n"
                   "units per second) at each row to OUT.rates.SUFFIX beside\n"
                   "--out FILE (run.csv: run.rates.csv), in its format",
           .read = [](O& o, std::string_view, const std::string&, std::string&) { return o.write_rates = true; }},
    Option{.name = "--budget", .value = "SPECIES,...",
           .help = "also write each species' production and loss by\n"
                   "reaction (net change times rate; then net, its\n"
                   "derivative, which they sum to) beside --out FILE, to\n"
                   "OUT.budget-SPECIES.SUFFIX",
           .repeats = true,
           .read = [](O& o, std::string_view, const std::string& value, std::string&) {
             for (const std::string& s : split(value, ',')) o.budgets.push_back(s);
             return true;
           }},
};

constexpr std::array SWEEP_OWN = {
    Option{.name = "--vary", .value = "NAME=FROM:TO:COUNT[:log]",
           .help = "COUNT values from FROM to TO, equal steps or, with :log,\n"
                   "equal ratios. NAME: TEMP, rtol, atol, a species (its\n"
                   "initial value), a reaction's tag (its rate coefficient),\n"
                   "or init:SPECIES / rate:TAG; scale:TAG multiplies the\n"
                   "coefficients of a tag or glob (as --scale). Several\n"
                   "--vary make a grid,\n"
                   "the first varying slowest.",
           .repeats = true, .read = store<&O::vary, add_text>},
    Option{.name = "--threads", .value = "N", .help = "threads of the pool (default: one per core)",
           .read = [](O& o, std::string_view, const std::string& value, std::string& error) {
             double v = 0;
             if (!read_number(value, v) || v < 1 || v > mech::MAX_THREADS || v != static_cast<double>(static_cast<unsigned>(v))) {
               error = "--threads: '" + value + "' is not a whole number from 1 to " + std::to_string(mech::MAX_THREADS);
               return false;
             }
             o.threads = static_cast<unsigned>(v);
             return true;
           }},
};

constexpr std::array SWEEP_OUT = {
    Option{.name = "--out", .value = "FILE",
           .help = "the table (default: standard output), in the format\n"
                   "its suffix names (below); HDF5 and netCDF files also\n"
                   "hold the mechanism's whole text, its SHA-256 and the\n"
                   "settings",
           .read = store<&O::out, file_name>},
};

constexpr auto RUN = join(SHARED, RUN_OWN);
constexpr auto SWEEP = join(join(SWEEP_OWN, SHARED), SWEEP_OUT);

constexpr std::array CHECK = {
    INCLUDE_DIR,
    LINEAR,
    Option{.name = "--strict", .value = "", .help = "every warning is an error (exit status 2)",
           .read = [](O& o, std::string_view, const std::string&, std::string&) { return o.strict = true; }},
};

}  // namespace

std::span<const Option> run_options() { return RUN; }
std::span<const Option> sweep_options() { return SWEEP; }
std::span<const Option> check_options() { return CHECK; }

}  // namespace cli
