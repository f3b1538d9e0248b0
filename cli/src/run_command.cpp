#include <cerrno>
#include <cmath>
#include <optional>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.hpp"
#include "help.hpp"
#include "mech/compiled.hpp"
#include "mech/conservation.hpp"
#include "mech/default_atol.hpp"
#include "mech/model.hpp"
#include "flux_tables.hpp"
#include "mech/run.hpp"
#include "mech/settings_check.hpp"
#include "options.hpp"
#include "species_columns.hpp"
#include "output_file.hpp"
#include "platform/write_signals.hpp"
#include "output_formats.hpp"
#include "mechanism_hash.hpp"
#include "sweep_settings.hpp"
#include "run_defaults.hpp"
#include "plot.hpp"
#include "progress.hpp"
#include "summary.hpp"
#include "table.hpp"

namespace cli {

namespace {

std::string number_text(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// The fixed species' values in the run: the file's, then --init's.
std::vector<double> fixed_values(const mech::Mechanism& m, const RunOptions& o) {
  std::vector<double> values(m.fixed_values().begin(), m.fixed_values().end());
  for (const mech::NamedValue& nv : o.initial)
    if (const auto f = m.fixed_index(nv.name)) values[*f] = nv.value;
  return values;
}

// The column of the species `name`, a component of the run's state
// (components: the model's names) or fixed; false when there is none.
bool species_column(const mech::Mechanism& m, std::span<const std::string> components, std::span<const double> fixed,
                    const std::string& name, TableColumn& column) {
  column.name = name;
  if (const auto s = component_index(components, name)) {
    column.state = *s;
    return true;
  }
  if (const auto f = m.fixed_index(name)) {
    column.state.reset();
    column.value = fixed[*f];
    return true;
  }
  return false;
}

// The table's columns: --species, else those #LOOKAT names, else every
// component of the state in its order.
std::vector<TableColumn> table_columns(const mech::Mechanism& m, std::span<const std::string> components,
                                       const RunOptions& o, std::span<const double> fixed,
                                       std::vector<std::string>& problems) {
  std::vector<TableColumn> columns;
  TableColumn column;
  if (o.species) {
    for (const std::string& name : *o.species) {
      if (name.find_first_of("*?[") != std::string::npos) {
        // A glob: the components it matches, in their order.
        std::vector<std::size_t> matched;
        species_columns(components, std::span<const std::string>(&name, 1), matched, problems);
        for (const std::size_t i : matched)
          if (species_column(m, components, fixed, components[i], column)) columns.push_back(column);
      } else if (species_column(m, components, fixed, name, column)) {
        columns.push_back(column);
      } else {
        problems.push_back("--species: the mechanism has no species '" + name + "'");
      }
    }
  } else if (!m.looked_at().empty()) {
    for (const std::string& name : m.looked_at())
      if (species_column(m, components, fixed, name, column)) columns.push_back(column);
  } else {
    for (const std::string& name : components)
      if (species_column(m, components, fixed, name, column)) columns.push_back(column);
  }
  return columns;
}

// --units and the air density they need: --air, else the fixed species M
// or AIR.
std::optional<TableUnits> table_units(const mech::Mechanism& m, const RunOptions& o, std::span<const double> fixed,
                                      std::vector<std::string>& problems) {
  if (o.units.empty()) {
    if (o.air) problems.push_back("--air is only used with --units");
    return std::nullopt;
  }
  std::optional<double> air = o.air;
  if (!air)
    for (const char* name : {"M", "AIR"})
      if (const auto f = m.fixed_index(name); f && !air) air = fixed[*f];
  if (!air) {
    problems.push_back("--units " + o.units +
                       " needs the air density: give --air N (molecules cm-3) or a fixed species M or AIR");
    return std::nullopt;
  }
  if (!(*air > 0) || !std::isfinite(*air)) {
    std::string p = "--units ";
    p += o.units;
    p += ": the air density must be positive and finite, found ";
    append_number(p, *air);
    problems.push_back(p);
    return std::nullopt;
  }
  return mixing_ratio(o.units, *air);
}

}  // namespace

int run_command(int argc, char** argv) {
  for (int i = 2; i < argc; ++i)
    if (std::strcmp(argv[i], "--reactor") == 0) return reactor_run_command(argc, argv);  // a CHEMKIN-II mechanism
  // 1. Options, mechanism, settings: every check before anything is created.
  RunOptions o;
  std::string error;
  if (!read_run_options(argc, argv, 2, o, error)) return usage_error(error);
  if (o.help) {
    return write_standard_output(run_help());
  }
  if (o.mechanism.empty()) return usage_error("run needs a mechanism file");
  std::vector<double> times;
  if (own_times(o) && !output_times(o, times, error)) return usage_error(error);

  const Loaded loaded = load_or_report(o.mechanism, o.include_dirs);
  if (!loaded.mechanism) return loaded.status;
  const mech::Mechanism& m = *loaded.mechanism;
  const std::string atol_reason = o.atol ? "as given" : "by default, since " + mech::default_atol(m).reason;
  take_run_defaults(m, o);
  if (times.empty() && !output_times(o, times, error)) return usage_error(error);
  const mech::Compiled compiled(m);
  const auto totals = mech::conserved_totals(m);

  const mech::RunSettings settings = run_settings(o, times);
  std::vector<std::string> problems = mech::messages(mech::check_settings(compiled, settings));
  const std::vector<double> fixed = fixed_values(m, o);
  // The columns are named after what the run integrates, not the file's species.
  const mech::MechanismModel model(compiled);
  std::vector<TableColumn> columns = table_columns(m, model.component_names(), o, fixed, problems);
  const std::optional<TableUnits> units = table_units(m, o, fixed, problems);
  std::vector<TableColumn> monitored;
  TableColumn column;
  for (const std::string& name : m.monitored())
    if (species_column(m, model.component_names(), fixed, name, column)) monitored.push_back(column);
  // --rates and --budget: their tables go beside --out.
  if ((o.write_rates || !o.budgets.empty()) && o.out.empty())
    problems.push_back(std::string(o.write_rates ? "--rates" : "--budget") +
                       " writes its table beside the --out file: give --out FILE");
  for (const std::string& species : o.budgets)
    if (std::string p = budget_problem(model.component_names(), species); !p.empty()) problems.push_back(p);
  std::vector<FluxTable> fluxes;
  std::optional<FluxRows> flux_rows;
  if (problems.empty() && (o.write_rates || !o.budgets.empty())) {
    fluxes = flux_tables(compiled, model.component_names(), o.out, o.write_rates, o.budgets);
    flux_rows.emplace(compiled, settings, fixed);
    if (!flux_rows->problem().empty()) problems.push_back(flux_rows->problem());
  }
  if (!problems.empty()) {
    for (const std::string& p : problems) std::fprintf(stderr, "kinsim: %s\n", p.c_str());
    return EXIT_BAD_INPUT;
  }
  const OutputFormat& format = format_of(o.out);
  if (!format.available()) {
    std::fprintf(stderr, "kinsim: %s\n", format_missing(format, o.out).c_str());
    return EXIT_BAD_INPUT;
  }
  std::size_t held_columns = columns.size();
  for (const FluxTable& t : fluxes) held_columns += t.columns.size();
  if (const double bytes = run_held_bytes(format, times.size(), held_columns); bytes > MEMORY_LIMIT) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "--out %s: %zu rows of %zu columns would need about %.1f GB of memory until the %.*s file is "
                  "written, more than the %.0f GB a run may hold (CSV streams its rows)",
                  o.out.c_str(), times.size(), held_columns, bytes / 1e9, static_cast<int>(format.name.size()),
                  format.name.data(), MEMORY_LIMIT / 1e9);
    return usage_error(text);
  }
  if (!o.plot.empty() && !gnuplot_available()) {
    std::fprintf(stderr, "kinsim: --plot needs gnuplot, which is not installed (scripts/install-deps plot)\n");
    return EXIT_IO;
  }

  // 2. The files: every output opened and locked before the run, the table's emptied.
  constexpr std::size_t OUT = 0, PLOT = 1;
  // Declared before the files, so that it is let go only after their last byte.
  std::optional<platform::WriteSignalsHeld> signals_held;
  OutputFiles outputs;
  std::vector<std::string> paths = {o.out, o.plot};
  for (const FluxTable& t : fluxes) paths.push_back(t.path);
  if (const int status = outputs.open(files_read(m), paths); status != EXIT_OK) return status;
  if (outputs.writes_a_pipe()) signals_held.emplace();
  const std::string shown = o.out.empty() ? "standard output" : o.out;
  auto write_failed = [&](const std::string& failure) {
    std::fprintf(stderr, "kinsim: %s\n", failure.c_str());
    return EXIT_IO;
  };
  auto cannot_write = [&] {
    const int error = errno;
    return write_failed("cannot write " + shown + ": " + std::strerror(error));
  };
  std::FILE* file = outputs.start(OUT);
  if (file == nullptr) return cannot_write();
  const RunFile header{.columns = std::move(columns), .units = units, .quantity = "", .mechanism_name = m.file_name(),
                       .mechanism_sha256 = mechanism_sha256(m),
                       .settings_json = settings_json(settings, o.include_dirs, {}, 1),
                       .version = KINSIM_VERSION};
  std::string failure;
  const std::unique_ptr<RunWriter> table = format.run(file, shown, header, failure);
  if (!table) return write_failed(failure);
  // A writer may keep its RunFile until it finishes: each stays here, in place.
  std::vector<RunFile> flux_files;
  flux_files.reserve(fluxes.size());
  std::vector<std::unique_ptr<RunWriter>> flux_writers;
  for (std::size_t i = 0; i < fluxes.size(); ++i) {
    std::FILE* extra = outputs.start(2 + i);
    if (extra == nullptr) return write_failed("cannot write " + fluxes[i].path + ": " + std::strerror(errno));
    const RunFile& about = flux_files.emplace_back(RunFile{.columns = fluxes[i].columns, .units = units,
                        .quantity = fluxes[i].budget ? "budget of " + m.species()[*fluxes[i].budget] : "reaction rates",
                        .mechanism_name = header.mechanism_name, .mechanism_sha256 = header.mechanism_sha256,
                        .settings_json = header.settings_json, .version = header.version});
    flux_writers.push_back(format.run(extra, fluxes[i].path, about, failure));
    if (!flux_writers.back()) return write_failed(failure);
  }
  std::vector<double> flux_values;
  std::size_t flux_failed = fluxes.size();  // the table whose write failed, if one did

  // 3. The run, each row written as it comes.
  PlotData plot;
  if (!o.plot.empty())
    for (const TableColumn& c : header.columns) plot.names.push_back(c.name);
  SummaryTable ending{.units = units_text(units), .last_time = 0, .monitored = {}, .asked = settings.method,
                      .rtol = settings.rtol, .atol = settings.atol, .atol_reason = atol_reason};
  for (const TableColumn& c : monitored) ending.monitored.emplace_back(c.name, 0.0);
  Progress progress(times.front(), times.back());
  bool writing = true;
  const mech::RunResult result = mech::run(compiled, totals, settings, [&](double t, std::span<const double> y) {
    if (!table->row(t, y)) return writing = false;
    for (std::size_t i = 0; i < fluxes.size(); ++i) {
      flux_rows->row(fluxes[i], t, y, flux_values);
      if (!flux_writers[i]->row(t, flux_values)) {
        flux_failed = i;
        return false;
      }
    }
    if (!o.plot.empty()) {
      plot.values.push_back(t);
      for (const TableColumn& c : header.columns) plot.values.push_back(table_value(c, y, units));
    }
    ending.last_time = t;
    for (std::size_t c = 0; c < monitored.size(); ++c) ending.monitored[c].second = table_value(monitored[c], y, units);
    progress.update(t);
    return true;
  }, [&](double t) { progress.update(t); });
  progress.finish();
  if (flux_failed < fluxes.size())
    return write_failed("cannot write " + fluxes[flux_failed].path + ": " + std::strerror(errno));
  if (!writing) return cannot_write();
  if (failure = table->finish(); !failure.empty()) return write_failed(failure);
  if (!outputs.close(OUT)) return cannot_write();
  for (std::size_t i = 0; i < fluxes.size(); ++i) {
    if (failure = flux_writers[i]->finish(); !failure.empty()) return write_failed(failure);
    if (!outputs.close(2 + i)) return write_failed("cannot write " + fluxes[i].path + ": " + std::strerror(errno));
  }

  // 4. The summary, then the end of a failed run, then the picture.
  std::fputs(summary_text(result, totals, ending).c_str(), stderr);
  if (!result.solver.ok()) {
    std::fprintf(stderr, "kinsim: integration failed at t = %s: %s (%s); %zu rows kept\n",
                 number_text(result.solver.t).c_str(), result.solver.message.data(),
                 ode::status_name(result.solver.status), result.rows);
    return EXIT_INTEGRATION;
  }
  if (!o.plot.empty()) {
    std::FILE* png = outputs.start(PLOT);
    std::string failure = png == nullptr ? "cannot write " + o.plot + ": " + std::strerror(errno)
                                         : draw_plot(plot, png, o.plot, std::filesystem::path(m.file_name()).filename().string());
    if (failure.empty() && !outputs.close(PLOT)) failure = "cannot write " + o.plot + ": " + std::strerror(errno);
    if (!failure.empty()) {
      std::fprintf(stderr, "kinsim: %s\n", failure.c_str());
      return EXIT_IO;
    }
  }
  return EXIT_OK;
}

}  // namespace cli
