/*
 * Runs a mechanism once with the shared settings and gathers the solver's outcome, final state,
 * drift and wall time into one result.
 */
#include "mech/run.hpp"

#include "mech/settings_check.hpp"

namespace mech {

RunResult run(const Compiled& compiled, const std::vector<ConservedTotal>& totals, const RunSettings& s,
              const RowFn& on_row, const StepFn& on_step) {
  RunResult result;
  result.errors = messages(check_settings(compiled, s));
  if (!result.errors.empty()) {
    // Refused settings build no Runner, yet the caller still gets a state of full length, the
    // mechanism's own initial values, beside the errors.
    const auto initial = compiled.mechanism().initial_values();
    result.state.assign(initial.begin(), initial.end());
    result.solver.status = ode::Status::bad_argument;
    return result;
  }
  Runner runner(compiled, s, totals);
  const Outcome outcome = runner.run(CaseSettings{}, {}, on_row, on_step);
  result.solver = runner.solver_result();
  result.rows = outcome.rows;
  result.state.assign(runner.state().begin(), runner.state().end());
  result.drift.assign(runner.drift().begin(), runner.drift().end());
  result.wall_seconds = runner.wall_seconds();
  return result;
}

}  // namespace mech
