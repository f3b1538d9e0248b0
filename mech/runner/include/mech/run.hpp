// One run of a mechanism from settings to rows and summary, for a caller
// that makes one: the command line's kinsim run, and C++ callers.
//
// run() checks the settings (check_settings(), mech/settings_check.hpp),
// then integrates one case on a runner of its own (mech/runner.hpp, the
// integration every front end shares, ensembles included) and hands each
// output row to on_row as soon as it is computed. A row at t0 itself (when
// times starts with t0) is the initial state. Nothing here prints, exits or
// touches a file; wall time is measured around the integration only.
//
// Reentrant: any number of runs may share one const Compiled on as many
// threads. Allocates its workspace once at the start, nothing while the
// solver integrates (on_row may allocate; that is the caller's).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mech/compiled.hpp"
#include "mech/conservation.hpp"
#include "mech/run_settings.hpp"
#include "mech/runner.hpp"
#include "ode/solver.hpp"

namespace mech {

struct RunResult {
  std::vector<std::string> errors;  // bad settings: nothing was integrated
  ode::Result<double> solver;       // status, message, time reached, statistics
  std::size_t rows = 0;             // rows handed to on_row
  std::vector<double> state;        // at solver.t
  std::vector<Drift> drift;         // one per conserved_totals(mechanism) entry
  double wall_seconds = 0;
  bool ok() const { return errors.empty() && solver.ok(); }
};

RunResult run(const Compiled& compiled, const std::vector<ConservedTotal>& totals,
              const RunSettings& settings, const RowFn& on_row, const StepFn& on_step = {});

}  // namespace mech
