// kinsim sweep MECH --vary NAME=FROM:TO:COUNT[:log] ... [--threads N] [run options]
//
// Runs every combination of the varied values as one case of an ensemble
// on a pool of threads (ensemble/mechanism_ensemble.hpp), then writes the
// table in the format --out's suffix names (output_formats.hpp). Every check comes before anything is created.
// Exit status: 0 every case succeeded, 3 some failed (their rows say how),
// 2 bad input, 1 a file that cannot be read or written.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commands.hpp"
#include "output_file.hpp"
#include "platform/write_signals.hpp"
#include "ensemble/mechanism_ensemble.hpp"
#include "help.hpp"
#include "mech/compiled.hpp"
#include "mech/model.hpp"
#include "mech/run.hpp"
#include "mech/settings_check.hpp"
#include "options.hpp"
#include "species_columns.hpp"
#include "run_defaults.hpp"
#include "progress.hpp"
#include "mechanism_hash.hpp"
#include "output_formats.hpp"
#include "sweep_settings.hpp"
#include "sweep_grid.hpp"

namespace cli {
namespace {

// About what the cases, their outcomes and their rows take, and what the
// format holds besides while it makes its file.
double sweep_bytes(const std::vector<SweepAxis>& axes, std::size_t cases, std::size_t times, std::size_t species,
                   const OutputFormat& format) {
  const double values = static_cast<double>(times * species);
  double per_case = sizeof(ensemble::Case) + sizeof(ensemble::Outcome) + 8.0 * values;
  for (const SweepAxis& a : axes) per_case += sizeof(mech::NamedValue) + static_cast<double>(a.name.size()) + 8.0;
  per_case += format.held_bytes_per_value * values + format.held_bytes_per_case;
  return per_case * static_cast<double>(cases);
}

// The sweep's cases and outcomes as the writers take them.
SweepData sweep_data(const std::vector<SweepAxis>& axes, std::span<const double> times,
                     const ensemble::EnsembleResult& result) {
  SweepData d;
  d.times = times;
  d.states = result.states;
  const std::size_t cases = result.outcomes.size();
  for (const SweepAxis& a : axes) d.columns.push_back({a.column, std::vector<double>(cases)});
  std::vector<double> values;
  for (std::size_t c = 0; c < cases; ++c) {
    grid_case(axes, c, values);
    for (std::size_t a = 0; a < axes.size(); ++a) d.columns[a].values[c] = values[a];
    const ensemble::Outcome& o = result.outcomes[c];
    d.status.push_back(ode::status_name(o.status));
    d.message.push_back(o.message);
    d.t_reached.push_back(o.t_reached);
    d.rows.push_back(static_cast<std::int64_t>(o.rows));
    d.stats.push_back({o.stats.steps, o.stats.accepted, o.stats.rejected, o.stats.rhs_evals, o.stats.jac_evals,
                       o.stats.fd_jac_evals, o.stats.lu_decompositions});
  }
  return d;
}

}  // namespace

int sweep_command(int argc, char** argv) {
  // 1. Options, mechanism, grid and settings: every check before anything is created.
  RunOptions o;
  std::string error;
  if (!read_sweep_options(argc, argv, 2, o, error)) return usage_error(error);
  const std::vector<std::string>& vary = o.vary;
  if (o.help) {
    return write_standard_output(sweep_help());
  }
  if (o.mechanism.empty()) return usage_error("sweep needs a mechanism file");
  if (vary.empty()) return usage_error("sweep needs at least one --vary NAME=FROM:TO:COUNT");
  std::vector<double> times;
  if (own_times(o) && !output_times(o, times, error)) return usage_error(error);

  const Loaded loaded = load_or_report(o.mechanism, o.include_dirs);
  if (!loaded.mechanism) return loaded.status;
  const mech::Mechanism& m = *loaded.mechanism;
  take_run_defaults(m, o);
  if (times.empty() && !output_times(o, times, error)) return usage_error(error);
  std::vector<SweepAxis> axes(vary.size());
  for (std::size_t i = 0; i < vary.size(); ++i)
    if (!read_axis(vary[i], m, axes[i], error)) return usage_error(error);
  const std::size_t count = grid_size(axes, MAX_CASES);
  if (count > MAX_CASES) return usage_error("--vary: more than ten million cases");
  const OutputFormat& format = format_of(o.out);
  if (const double bytes = sweep_bytes(axes, count, times.size(), m.species().size(), format); bytes > MEMORY_LIMIT) {
    char text[200];
    std::snprintf(text, sizeof text, "--vary: %zu cases of %zu times would need about %.1f GB of memory, more than the %.0f GB a sweep may use",
                  count, times.size(), bytes / 1e9, MEMORY_LIMIT / 1e9);
    return usage_error(text);
  }

  const mech::Compiled compiled(m);
  const mech::RunSettings settings = run_settings(o, times);
  std::vector<std::string> problems =
      mech::messages(mech::check_settings(compiled, settings, o.threads == 0 ? std::nullopt : std::optional<long>(o.threads)));
  // The columns are named after what the runs integrate, not the file's species.
  const mech::MechanismModel model(compiled);
  const std::span<const std::string> components = model.component_names();
  std::vector<std::size_t> written;
  if (o.species) {
    species_columns(components, *o.species, written, problems);
  } else {
    for (std::size_t i = 0; i < components.size(); ++i) written.push_back(i);
  }
  if (!problems.empty()) {
    for (const std::string& p : problems) std::fprintf(stderr, "kinsim: %s\n", p.c_str());
    return EXIT_BAD_INPUT;
  }
  if (!format.available()) {
    std::fprintf(stderr, "kinsim: %s\n", format_missing(format, o.out).c_str());
    return EXIT_BAD_INPUT;
  }
  std::vector<ensemble::Case> cases(count);
  std::vector<double> unused;
  for (std::size_t k = 0; k < count; ++k) cases[k] = grid_case(axes, k, unused);
  const unsigned pool = ensemble::pool_threads(o.threads, count);

  // 2. The table's file (opened and locked), then the runs, then the table.
  // The file is emptied only when the table is written: a sweep that stops
  // before (out of memory) leaves it as it was.
  // Declared before the files, so that it is let go only after their last byte.
  std::optional<platform::WriteSignalsHeld> signals_held;
  OutputFiles outputs;
  if (const int status = outputs.open(files_read(m), {o.out}); status != EXIT_OK) return status;
  if (outputs.writes_a_pipe()) signals_held.emplace();
  Progress bar = Progress::of_cases(count);
  const auto start = std::chrono::steady_clock::now();
  const ensemble::EnsembleResult result =
      ensemble::run_ensemble(compiled, settings, cases, pool, [&](std::size_t done, std::size_t) { bar.cases_done(done); });
  bar.finish();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string shown = o.out.empty() ? "standard output" : o.out;
  std::FILE* file = outputs.start(0);
  if (file == nullptr) {
    std::fprintf(stderr, "kinsim: cannot write %s: %s\n", shown.c_str(), std::strerror(errno));
    return EXIT_IO;
  }
  SweepData data = sweep_data(axes, times, result);
  data.mechanism_name = m.file_name();
  data.mechanism_sha256 = mechanism_sha256(m);
  data.mechanism_text = m.source();
  data.mechanism_sources = mechanism_sources_json(m);
  data.settings_json = settings_json(settings, o.include_dirs, vary, pool, cases);
  data.version = KINSIM_VERSION;
  data.species.assign(components.begin(), components.end());
  data.written = std::move(written);
  std::string failure = format.sweep(file, shown, data);
  if (failure.empty() && !outputs.close(0)) failure = "cannot write " + shown + ": " + std::strerror(errno);
  if (!failure.empty()) {
    std::fprintf(stderr, "kinsim: %s\n", failure.c_str());
    return EXIT_IO;
  }

  // 3. The summary: how many cases, how they ended.
  std::map<std::string, std::size_t> ended;
  long steps = 0;
  for (const ensemble::Outcome& out : result.outcomes) {
    ++ended[ode::status_name(out.status)];
    steps += out.stats.steps;
  }
  std::fprintf(stderr, "kinsim: %zu cases on %u threads in %.3f s, %ld steps:", count, pool, wall, steps);
  for (const auto& [status, n] : ended) std::fprintf(stderr, " %zu %s", n, status.c_str());
  std::fputc('\n', stderr);
  const std::size_t failed = count - (ended.count("success") ? ended["success"] : 0);
  if (failed > 0) {
    for (std::size_t c = 0, shown = 0; c < count && shown < 5; ++c)
      if (!result.outcomes[c].ok()) {
        std::fprintf(stderr, "kinsim: case %zu failed: %s (%s) at t = %.17g\n", c, result.outcomes[c].message.c_str(),
                     ode::status_name(result.outcomes[c].status), result.outcomes[c].t_reached);
        ++shown;
      }
    return EXIT_INTEGRATION;
  }
  return EXIT_OK;
}

}  // namespace cli
