// kinsim sensitivity: which reactions (and initial values) one species
// depends on, from the file. The run is kinsim run's (its options, read by
// run's table, and the same settings check); the sensitivities are the
// tangent-linear of its Rosenbrock steps (mech/sensitivity.hpp), one
// direction per parameter. Printed: the directions ranked by the size of
// d ln Y / d ln p at one time (or of the integral of Y over the run); with
// --out, the full table of them through the writers' table, a row per
// output time with --series.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "mech/compiled.hpp"
#include "mech/sensitivity.hpp"
#include "mech/settings_check.hpp"
#include "mechanism_hash.hpp"
#include "options.hpp"
#include "output_file.hpp"
#include "output_formats.hpp"
#include "platform/write_signals.hpp"
#include "run_defaults.hpp"
#include "sweep_settings.hpp"
#include "table.hpp"

namespace cli {

namespace {

constexpr std::size_t DEFAULT_TOP = 10;

// The command's own options; the others are run's.
struct SensitivityOptions {
  std::string of;
  std::optional<double> at;
  bool integral = false;
  std::string wrt = "rates";
  bool series = false;
  bool in_error_test = false;
  std::size_t top = DEFAULT_TOP;
};

std::string sensitivity_help() {
  return "usage: kinsim sensitivity MECH --of SPECIES [--at T | --integral] [--wrt LIST] [options]\n"
         "\n"
         "Integrates the mechanism as kinsim run does, together with the derivatives of\n"
         "the state by each parameter (the tangent-linear of every Rosenbrock step,\n"
         "solved on the step's own factors), and prints the parameters ranked by\n"
         "d ln SPECIES / d ln p: a rate coefficient's multiplier (its tag and equation)\n"
         "or an initial value (init(NAME)). The temperature is not among them.\n"
         "\n"
         "  --of SPECIES     the species whose sensitivities are ranked (required)\n"
         "  --at T           at time T (default: --to); the run ends there\n"
         "  --integral       of the integral of SPECIES from --from to --to instead\n"
         "  --wrt LIST       the parameters: reaction tags separated by commas\n"
         "                   (R1,R7), rates (every reaction, the default), init (every\n"
         "                   initial value) or all. Each costs one more solve per stage\n"
         "                   of every step: every reaction of a small file is cheap,\n"
         "                   every reaction of the MCM is 1,944 of them\n"
         "  --top N          print the N largest (default 10; 0: all)\n"
         "  --series         with --out: a row at every output time, not only the last\n"
         "  --in-error-test  the sensitivities take part in the error test (default:\n"
         "                   the state alone chooses the steps)\n"
         "  --out FILE       the full table: a column per parameter, d ln SPECIES / d ln p\n"
         "                   (of the integral so far with --integral), in the format the\n"
         "                   suffix names, as kinsim run writes (CSV by default)\n"
         "\n"
         "Every option of kinsim run is taken too (kinsim run --help), except --plot,\n"
         "--units, --air and --species. A species at zero has no logarithmic\n"
         "sensitivity: its values are then inf or nan.\n";
}

bool take_value(const std::string& arg, std::string_view name, int& i, int argc, char** argv, std::string& value,
                bool& found, std::string& error) {
  if (arg == name) {
    if (i + 1 >= argc) {
      error.assign(name).append(" needs a value");
      return false;
    }
    value = argv[++i];
  } else if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
  } else {
    return true;
  }
  found = true;
  return true;
}

// Takes the command's own options out of argv[2 ..]; the rest, in order,
// into rest (argv[0] and the command first).
bool split_options(int argc, char** argv, SensitivityOptions& s, std::vector<char*>& rest, std::string& error) {
  rest = {argv[0], argv[1]};
  bool have_of = false, have_at = false, have_wrt = false, have_top = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    bool found = false;
    if (!take_value(arg, "--of", i, argc, argv, value, found, error)) return false;
    if (found) {
      if (have_of) return error = "--of is given twice", false;
      have_of = true;
      s.of = value;
      continue;
    }
    if (!take_value(arg, "--at", i, argc, argv, value, found, error)) return false;
    if (found) {
      double t = 0;
      if (have_at) return error = "--at is given twice", false;
      if (!read_number(value, t) || !std::isfinite(t)) return error = "--at: '" + value + "' is not a finite number", false;
      have_at = true;
      s.at = t;
      continue;
    }
    if (!take_value(arg, "--wrt", i, argc, argv, value, found, error)) return false;
    if (found) {
      if (have_wrt) return error = "--wrt is given twice", false;
      have_wrt = true;
      s.wrt = value;
      continue;
    }
    if (!take_value(arg, "--top", i, argc, argv, value, found, error)) return false;
    if (found) {
      long n = 0;
      if (have_top) return error = "--top is given twice", false;
      if (!read_whole(value, 0, 1000000000, n)) return error = "--top: '" + value + "' is not a whole number", false;
      have_top = true;
      s.top = static_cast<std::size_t>(n);
      continue;
    }
    if (arg == "--integral") s.integral = true;
    else if (arg == "--series") s.series = true;
    else if (arg == "--in-error-test") s.in_error_test = true;
    else if (arg == "--plot" || arg == "--units" || arg == "--air" || arg == "--species" ||
             arg.rfind("--plot=", 0) == 0 || arg.rfind("--units=", 0) == 0 || arg.rfind("--air=", 0) == 0 ||
             arg.rfind("--species=", 0) == 0)
      return error = arg.substr(0, arg.find('=')) + " is kinsim run's; sensitivity does not take it", false;
    else rest.push_back(argv[i]);
  }
  return true;
}

// "NO2 + hv = NO + O", as the equation reads in the file (fixed products,
// which change by nothing, left out).
std::string equation_of(const mech::Mechanism& m, const mech::Reaction& r) {
  std::string text;
  const auto term = [&](double coefficient, const std::string& name) {
    if (!text.empty() && text.back() != ' ') text += " + ";
    if (coefficient != 1.0) {
      append_number(text, coefficient);
      text += ' ';
    }
    text += name;
  };
  for (const mech::Term& t : r.reactants) term(t.coefficient, m.species()[t.species]);
  for (const mech::Term& t : r.fixed_reactants) term(t.coefficient, m.fixed_species()[t.species]);
  if (r.photolysis) term(1.0, "hv");
  text += text.empty() ? "= " : " = ";
  for (const mech::Term& t : r.products) term(t.coefficient, m.species()[t.species]);
  return text;
}

}  // namespace

int sensitivity_command(int argc, char** argv) {
  // 1. Options, mechanism, settings: every check before anything is created.
  SensitivityOptions s;
  std::vector<char*> rest;
  std::string error;
  if (!split_options(argc, argv, s, rest, error)) return usage_error(error);
  RunOptions o;
  if (!read_run_options(static_cast<int>(rest.size()), rest.data(), 2, o, error)) return usage_error(error);
  if (o.help) return write_standard_output(sensitivity_help());
  if (o.mechanism.empty()) return usage_error("sensitivity needs a mechanism file");
  if (s.of.empty()) return usage_error("sensitivity needs --of SPECIES");
  if (s.at && s.integral) return usage_error("give --at or --integral, not both");
  if (s.at && s.series) return usage_error("--series writes a row at every output time; --at is not used with it");
  if (s.series && o.out.empty()) return usage_error("--series writes the table: give --out FILE");

  const Loaded loaded = load_or_report(o.mechanism, o.include_dirs);
  if (!loaded.mechanism) return loaded.status;
  const mech::Mechanism& m = *loaded.mechanism;
  take_run_defaults(m, o);
  if (s.at) o.to = *s.at;
  std::vector<double> times;
  if (!output_times(o, times, error)) return usage_error(error);
  if (!s.series) times = {times.front(), times.back()};
  const mech::Compiled compiled(m);
  const auto of = m.species_index(s.of);
  if (!of) return usage_error("--of: the mechanism has no variable species '" + s.of + "'");
  mech::SensitivityRequest request;
  if (std::string e = mech::parse_directions(compiled, s.wrt, request.directions); !e.empty())
    return usage_error("--wrt: " + e);
  request.in_error_test = s.in_error_test;
  if (s.integral) request.integral_of = *of;
  const mech::RunSettings settings = run_settings(o, times);
  if (const auto problems = mech::messages(mech::check_settings(compiled, settings)); !problems.empty()) {
    for (const std::string& problem : problems) std::fprintf(stderr, "kinsim: %s\n", problem.c_str());
    return EXIT_BAD_INPUT;
  }

  // 2. The table's file, when asked for: opened and locked before the run.
  const std::size_t p = request.directions.size();
  std::vector<TableColumn> columns;
  for (std::size_t d = 0; d < p; ++d) columns.push_back({mech::direction_name(compiled, request.directions[d]), d, 0});
  const OutputFormat& format = format_of(o.out);
  if (!o.out.empty() && !format.available()) {
    std::fprintf(stderr, "kinsim: %s\n", format_missing(format, o.out).c_str());
    return EXIT_BAD_INPUT;
  }
  std::optional<platform::WriteSignalsHeld> signals_held;
  OutputFiles outputs;
  std::unique_ptr<RunWriter> table;
  if (!o.out.empty()) {
    if (const int status = outputs.open(files_read(m), {o.out}); status != EXIT_OK) return status;
    if (outputs.writes_a_pipe()) signals_held.emplace();
    std::FILE* file = outputs.start(0);
    if (file == nullptr) {
      std::fprintf(stderr, "kinsim: cannot write %s: %s\n", o.out.c_str(), std::strerror(errno));
      return EXIT_IO;
    }
    const RunFile header{.columns = columns, .units = std::nullopt, .quantity = "", .mechanism_name = m.file_name(),
                         .mechanism_sha256 = mechanism_sha256(m),
                         .settings_json = settings_json(settings, o.include_dirs, {}, 1), .version = KINSIM_VERSION};
    table = format.run(file, o.out, header, error);
    if (!table) {
      std::fprintf(stderr, "kinsim: %s\n", error.c_str());
      return EXIT_IO;
    }
  }

  // 3. The run: each row's normalized sensitivities of the species (or of
  // its integral so far), the last kept for the ranking.
  const std::size_t n = compiled.species_count();
  std::vector<double> normalized(p), last(p);
  double last_t = settings.t0;
  bool writing = true;
  const mech::SensitivityResult result = mech::forward_sensitivities(
      compiled, settings, request,
      [&](double t, std::span<const double> y, std::span<const double> sens, std::span<const double> integral) {
        // At t0 the integral and its derivatives are 0: no ratio (nan, not 0 / 0's -nan).
        for (std::size_t d = 0; d < p; ++d)
          normalized[d] = !s.integral           ? sens[d * n + *of] / y[*of]
                          : integral[0] != 0.0 ? integral[1 + d] / integral[0]
                                               : std::numeric_limits<double>::quiet_NaN();
        if (table && (s.series || t == times.back()) && !table->row(t, normalized)) return writing = false;
        last = normalized;
        last_t = t;
        return true;
      });
  if (!result.errors.empty()) {
    for (const std::string& e : result.errors) std::fprintf(stderr, "kinsim: %s\n", e.c_str());
    return EXIT_BAD_INPUT;
  }
  if (!writing) {
    std::fprintf(stderr, "kinsim: cannot write %s: %s\n", o.out.c_str(), std::strerror(errno));
    return EXIT_IO;
  }
  if (table) {
    if (error = table->finish(); !error.empty()) {
      std::fprintf(stderr, "kinsim: %s\n", error.c_str());
      return EXIT_IO;
    }
    if (!outputs.close(0)) {
      std::fprintf(stderr, "kinsim: cannot write %s: %s\n", o.out.c_str(), std::strerror(errno));
      return EXIT_IO;
    }
  }
  std::fprintf(stderr, "%zu directions, %ld steps, %ld rejected, %.3g s\n", p, result.steps, result.rejected,
               result.wall_seconds);
  if (!result.ok()) {
    std::string t;
    append_number(t, result.t_reached);
    std::fprintf(stderr, "kinsim: integration failed at t = %s (%s)\n", t.c_str(), ode::status_name(result.status));
    return EXIT_INTEGRATION;
  }

  // 4. The ranking: the largest in size first, ties in the file's order.
  std::vector<std::size_t> order(p);
  for (std::size_t d = 0; d < p; ++d) order[d] = d;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::fabs(last[a]) > std::fabs(last[b]);
  });
  const std::size_t shown = s.top == 0 ? p : std::min(s.top, p);
  std::string text = "# d ln " + (s.integral ? "integral(" + s.of + ")" : s.of) + " / d ln p at t = ";
  append_number(text, last_t);
  text += "\nparameter,sensitivity,equation\n";
  for (std::size_t r = 0; r < shown; ++r) {
    const mech::SensitivityDirection& d = request.directions[order[r]];
    text += mech::direction_name(compiled, d);
    text += ',';
    append_number(text, last[order[r]]);
    text += ',';
    if (d.kind == mech::SensitivityDirection::Kind::rate) text += equation_of(m, m.reactions()[d.index]);
    text += '\n';
  }
  return write_standard_output(text);
}

}  // namespace cli
