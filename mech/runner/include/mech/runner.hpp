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
#include "mech/model.hpp"
#include "mech/run_settings.hpp"
#include "mech/time_jumps.hpp"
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
// model's pattern (the diagonal added). automatic: dense below
// AUTOMATIC_MIN_SPECIES components, which keeps every small mechanism's
// bits; above, whichever of dense, band and sparse the one storage choice
// prefers (ode/linalg/storage_choice.hpp: the fewest operations per
// factorisation, as each linear system reports them).
struct LinearPlan {
  Linear storage = Linear::dense;  // dense, band or sparse: never automatic
  int lower = 0, upper = 0;        // the band that holds the pattern
  // Of the sparse LU, when it was weighed (else 0; also when its structure
  // was refused for its size): the pattern's entries,
  // the diagonal among them; the factors' entries after ordering (the
  // pattern and its fill); the multiply-subtracts of one factorisation.
  std::size_t nonzeros = 0;
  std::size_t factor_entries = 0;
  std::size_t updates = 0;
  // False when the two counts are upper bounds (those of the pattern plus
  // its transpose): the structure was refused before its fill was walked
  // to the end (ode/linalg/sparse_lu.hpp).
  bool counts_exact = true;
  std::size_t bytes = 0;           // J and its factors in the chosen storage
  // The sparse ordering, fill and schedule the counts came from, kept so
  // that a sparse solver is made from it rather than worked out again.
  std::shared_ptr<const ode::linalg::SparseLu> structure;
  // "" or why no run can take this plan: its linear system would need more
  // than LINEAR_MEMORY_LIMIT bytes (the bytes it would need, the sparse
  // schedule's indices among them, are in bytes and in the message).
  std::string refusal;
  // The terms of J's low-rank part, J = J0 + U V^T (ode::LowRank): the
  // coefficients' dependence on the state's quantities, which a band or
  // sparse J0 of the mechanism's own pattern leaves out. 0: none.
  std::size_t low_rank = 0;
};

inline constexpr std::size_t AUTOMATIC_MIN_SPECIES = 30;
// The most bytes a run's Jacobian, its factors and the sparse structure
// may take: a sweep's limit of rows (cli/src/sweep_command.cpp).
inline constexpr std::size_t LINEAR_MEMORY_LIMIT = 2'000'000'000;

// Which storages a plan works out. candidates: only those the request may
// pick (the sparse LU's ordering is made for --linear sparse, and for
// automatic from AUTOMATIC_MIN_SPECIES on, never for dense or band);
// every_storage: the sparse LU's counts too, for a report of all of them;
// report: as every_storage, but the sparse LU is only counted, its schedule
// never made (the plan keeps no structure and cannot run).
enum class Weigh { candidates, every_storage, report };

// requested: dense, band, sparse or automatic (resolved here; automatic
// takes only what fits within LINEAR_MEMORY_LIMIT).
LinearPlan plan_linear(std::size_t n, std::span<const JacobianPosition> pattern, Linear requested,
                       Weigh weigh = Weigh::every_storage);
// Of the mechanism's pattern, with the exact Jacobian of a mechanism whose
// coefficients read the state (RO2): a dense J holds the coupling among
// its entries, a band or sparse J0 of that pattern as the low-rank part
// (low_rank, one term per quantity of the state), at every tolerance: a
// Rosenbrock method keeps its order only with the exact Jacobian, and the
// part costs little. Measured on the MCM isoprene day (docs/mechanisms.md):
// 90, 135, 359 steps at rtol 1e-3, 1e-4, 1e-6 against 122, 380, 4 025
// without the coupling, at about the same cost an attempt.
LinearPlan plan_linear(const Compiled& compiled, Linear requested, Weigh weigh = Weigh::every_storage);

class Runner {
 public:
  // shared must pass check_settings() (mech/settings_check.hpp); the
  // cases are checked as they run. Every argument must outlive the runner.
  Runner(const Compiled& compiled, const RunSettings& shared, std::span<const ConservedTotal> totals = {});

  // Integrates one case from shared.t0 through shared.times. Each row is
  // written into states (times x model().size(), row by row) unless states is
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
  // What a run integrates: the size and names of its rows' components.
  const MechanismModel& model() const { return model_; }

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
  MechanismModel model_;
  LinearPlan linear_;
  ode::Solver<double> solver_;
  std::vector<double> k_, y_, atol_, fixed_;
  std::vector<RateOverride> rates_;
  std::vector<double> multipliers_;   // one per reaction; used when scaled_
  bool scaled_ = false;               // the case or the shared settings give multipliers
  std::vector<std::uint32_t> timed_;  // the case's rates that change with time
  std::vector<double> stops_;         // where a step must end: SUN's kinks, the rates' jumps
  std::vector<double> kinks_;         // SUN's kinks over the run
  std::vector<std::uint32_t> may_change_;  // the rates that change in some case: the shared ones' timed_
  TimeJumps jumps_;                   // their jumps over the run, at jumps_temperature_
  double jumps_temperature_ = 0;
  std::vector<std::size_t> every_species_;  // 0 .. n-1: the species kept non-negative
  Environment environment_;           // the run's quantities
  std::string environment_problem_;   // "" or why they cannot be made
  std::vector<Drift> drift_;
  double temperature_ = 0, rtol_ = 0;
  ode::Result<double> result_;
  double wall_seconds_ = 0;
};

}  // namespace mech
