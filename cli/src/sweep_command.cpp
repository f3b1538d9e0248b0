// kinsim sweep MECH --vary NAME=FROM:TO:COUNT[:log] ... [--threads N] [run options]
//
// Runs every combination of the varied values as one case of an ensemble
// on a pool of threads (ensemble/mechanism_ensemble.hpp), then writes the
// table (sweep_table.hpp). Every check comes before anything is created.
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
#include "ensemble/mechanism_ensemble.hpp"
#include "help.hpp"
#include "mech/compiled.hpp"
#include "mech/run.hpp"
#include "mech/settings_check.hpp"
#include "options.hpp"
#include "species_columns.hpp"
#include "run_defaults.hpp"
#include "progress.hpp"
#include "sha256.hpp"
#include "sweep_hdf5.hpp"
#include "sweep_settings.hpp"
#include "sweep_grid.hpp"
#include "sweep_table.hpp"
#include "table.hpp"

namespace cli {
namespace {

// A sweep holds every case's rows until it writes them: beyond this it is
// refused before it starts rather than left to run out of memory part way.
constexpr double MEMORY_LIMIT = 2e9;

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// About what the cases, their outcomes and their rows take, and for HDF5 the
// file as it is made in memory before it is written.
double sweep_bytes(const std::vector<SweepAxis>& axes, std::size_t cases, std::size_t times, std::size_t species,
                   bool hdf5) {
  double per_case = sizeof(ensemble::Case) + sizeof(ensemble::Outcome) + 8.0 * static_cast<double>(times * species);
  for (const SweepAxis& a : axes) per_case += sizeof(mech::NamedValue) + static_cast<double>(a.name.size()) + 8.0;
  if (hdf5) per_case += 8.0 * static_cast<double>(times * species) + 4 * sizeof(std::string) + 8.0 * 10;
  return per_case * static_cast<double>(cases);
}

}  // namespace

int sweep_command(int argc, char** argv) {
  // 1. Options, mechanism, grid and settings: every check before anything is created.
  RunOptions o;
  std::string error;
  if (!read_sweep_options(argc, argv, 2, o, error)) return usage_error(error);
  const std::vector<std::string>& vary = o.vary;
  if (o.help) {
    std::fputs(sweep_help().c_str(), stdout);
    return finish_standard_output();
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
  const bool hdf5 = ends_with(o.out, ".h5") || ends_with(o.out, ".hdf5");
  if (const double bytes = sweep_bytes(axes, count, times.size(), m.species().size(), hdf5); bytes > MEMORY_LIMIT) {
    char text[200];
    std::snprintf(text, sizeof text, "--vary: %zu cases of %zu times would need about %.1f GB of memory, more than the %.0f GB a sweep may use",
                  count, times.size(), bytes / 1e9, MEMORY_LIMIT / 1e9);
    return usage_error(text);
  }

  const mech::Compiled compiled(m);
  const mech::RunSettings settings = run_settings(o, times);
  std::vector<std::string> problems =
      mech::messages(mech::check_settings(compiled, settings, o.threads == 0 ? std::nullopt : std::optional<long>(o.threads)));
  SweepTable table;
  if (o.species) {
    species_columns(m, *o.species, table.columns, problems);
  } else {
    for (std::size_t i = 0; i < m.species().size(); ++i) table.columns.push_back(i);
  }
  if (!problems.empty()) {
    for (const std::string& p : problems) std::fprintf(stderr, "kinsim: %s\n", p.c_str());
    return EXIT_BAD_INPUT;
  }
  for (std::size_t c : table.columns) table.species.push_back(m.species()[c]);
  table.all_species.assign(m.species().begin(), m.species().end());
  if (hdf5 && !hdf5_available()) {
    std::fprintf(stderr, "kinsim: %s\n", hdf5_missing(o.out).c_str());
    return EXIT_BAD_INPUT;
  }
  std::vector<ensemble::Case> cases(count);
  std::vector<double> unused;
  for (std::size_t k = 0; k < count; ++k) cases[k] = grid_case(axes, k, unused);
  const unsigned pool = ensemble::pool_threads(o.threads, count);
  table.mechanism_name = m.file_name();
  table.mechanism_sha256 = sha256_hex(m.source());
  table.settings_json = settings_json(settings, vary, pool, cases);
  table.version = KINSIM_VERSION;

  // 2. The table's file (opened and locked), then the runs, then the table.
  // The file is emptied only when the table is written: a sweep that stops
  // before (out of memory) leaves it as it was.
  OutputFiles outputs;
  if (const int status = outputs.open(files_read(m), {o.out}); status != EXIT_OK) return status;
  Progress bar = Progress::of_cases(count);
  const auto start = std::chrono::steady_clock::now();
  const ensemble::EnsembleResult result =
      ensemble::run_ensemble(compiled, settings, cases, pool, [&](std::size_t done, std::size_t) { bar.cases_done(done); });
  bar.finish();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto write_failed = [&](int error) {
    std::fprintf(stderr, "kinsim: cannot write %s: %s\n", o.out.empty() ? "standard output" : o.out.c_str(),
                 std::strerror(error));
    return EXIT_IO;
  };
  std::FILE* file = outputs.start(0);
  if (file == nullptr) return write_failed(errno);
  if (hdf5) {
    if (const std::string failure = write_sweep_hdf5(file, o.out, table, m.source(), axes, times, result);
        !failure.empty()) {
      std::fprintf(stderr, "kinsim: %s\n", failure.c_str());
      return EXIT_IO;
    }
  } else if (!write_sweep_table(file, table, axes, times, result)) {
    return write_failed(errno);
  }
  if (!outputs.close(0)) return write_failed(errno);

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
