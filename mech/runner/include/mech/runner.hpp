// Runs cases of one compiled mechanism, one after another, on one thread:
// the integration that every front end shares. mech::run (mech/run.hpp)
// is one case on a runner of its own; the ensembles keep one runner per
// thread.
//
// A Runner owns a solver and every work array a case needs, sized once for
// the mechanism; run() then allocates nothing but the outcome's message
// (and what on_row does, which is the caller's). The compiled mechanism,
// the shared settings and the conserved totals are only read, so any
// number of runners (one per thread) may share them.
//
// Each run starts afresh from the case's own values: nothing is carried from
// the case before, so a case gives the same bits on whichever runner, thread
// or position in the sequence it runs, and the same bits whether its rows
// go to a block, to on_row or to both.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mech/compiled.hpp"
#include "mech/conservation.hpp"
#include "mech/run_settings.hpp"
#include "mech/timed_rates.hpp"
#include "ode/solver.hpp"

namespace mech {

// Returns false to stop the run (the status is then observer_stop).
using RowFn = std::function<bool(double t, std::span<const double> y)>;
// Told the time of each accepted step (for a progress display).
using StepFn = std::function<void(double t)>;

struct Drift {
  double initial = 0;        // the total at t0
  double largest = 0;        // max over rows of |total - initial| / |initial|
                             // (absolute when initial is 0)
};

// What became of a case. A case whose values do not fit the mechanism (a
// species or tag it lacks, a tolerance or temperature out of range) is not
// integrated: its status is bad_argument and message says why.
struct Outcome {
  ode::Status status = ode::Status::success;
  std::string message;        // empty on success
  double t_reached = 0;       // time of the last state the solver reached
  std::size_t rows = 0;       // output rows reached (a row at t0 included)
  ode::Stats stats;
  bool ok() const {
    return status == ode::Status::success || status == ode::Status::event_stop ||
           status == ode::Status::observer_stop;
  }
};

// How a run stores and factorises its Jacobian, worked out from the
// mechanism's pattern (Compiled::jacobian_pattern, the diagonal added).
// automatic: dense below AUTOMATIC_MIN_SPECIES species, which keeps every
// small mechanism's bits; above, whichever of dense, band and sparse costs
// the fewest operations per factorisation, a sparse update counted as
// SPARSE_UPDATE_COST dense ones (measured: docs/mechanisms.md, MCM).
struct LinearPlan {
  Linear storage = Linear::dense;  // dense, band or sparse: never automatic
  int lower = 0, upper = 0;        // the band that holds the pattern
  std::size_t nonzeros = 0;        // the pattern's entries, the diagonal among them
  std::size_t factor_entries = 0;  // the sparse factors' entries after ordering: the pattern and its fill
  std::size_t updates = 0;         // multiply-subtracts of one sparse factorisation
  std::size_t bytes = 0;           // J and its factors in the chosen storage
  // The sparse ordering, fill and schedule the counts came from, kept so
  // that a sparse solver is made from it rather than worked out again.
  std::shared_ptr<const ode::linalg::SparseLu> structure;
};

inline constexpr std::size_t AUTOMATIC_MIN_SPECIES = 30;
inline constexpr double SPARSE_UPDATE_COST = 5;

// requested: dense, band, sparse or automatic (resolved here).
LinearPlan plan_linear(const Compiled& compiled, Linear requested);

class Runner {
 public:
  // shared must pass check_settings() (mech/settings_check.hpp); the
  // cases are checked as they run. Every argument must outlive the runner.
  Runner(const Compiled& compiled, const RunSettings& shared, std::span<const ConservedTotal> totals = {});

  // Integrates one case from shared.t0 through shared.times. Each row is
  // written into states (times x species, row by row) unless states is
  // empty, and handed to on_row; rows not reached are left as they were.
  // A row at t0 itself is the case's initial state.
  Outcome run(const CaseSettings& c, std::span<double> states, const RowFn& on_row = {}, const StepFn& on_step = {});

  // Of the last run: the solver's result (status, message, time reached,
  // statistics), the state at that time, the drift of each conserved total
  // over the rows, and the wall time of the integration alone.
  const ode::Result<double>& solver_result() const { return result_; }
  std::span<const double> state() const { return y_; }
  std::span<const Drift> drift() const { return drift_; }
  double wall_seconds() const { return wall_seconds_; }
  // The storage every run of this runner uses.
  const LinearPlan& linear() const { return linear_; }

 private:
  // The case's values resolved into the work arrays; "" or what is wrong.
  std::string resolve(const CaseSettings& c);
  void track(std::span<const double> state);
  // The solver over `problem`, with observers when the run needs them
  // (rows, steps, totals, or rates to watch).
  template <class Problem>
  void integrate(const Problem& problem, const ode::Settings<double>& settings, std::span<const double> times,
                 std::span<double> later, const RowFn& on_row, const StepFn& on_step, const TimedRates* rates);
  // Ends the run at the first time a rate fails, naming the reaction.
  void report_rate_failure(TimedRates& rates);

  const Compiled& compiled_;
  const RunSettings& shared_;
  std::span<const ConservedTotal> totals_;
  LinearPlan linear_;
  ode::Solver<double> solver_;
  std::vector<double> k_, y_, atol_, fixed_;
  std::vector<RateOverride> rates_;
  std::vector<std::uint32_t> timed_;  // the case's rates that change with time
  std::vector<double> stops_;         // where a step must end: SUN's kinks
  std::vector<std::size_t> every_species_;  // 0 .. n-1: the species kept non-negative
  Environment environment_;           // the run's quantities
  std::string environment_problem_;   // "" or why they cannot be made
  std::vector<Drift> drift_;
  double temperature_ = 0, rtol_ = 0;
  ode::Result<double> result_;
  double wall_seconds_ = 0;
};

}  // namespace mech
