// The solver face of the library: reentrant solver objects for any model.
//
// A Solver<Real> integrates y' = f(t, y) for a system of n equations that is
// fixed when the solver is made. It owns all of its working storage, sized
// once in the constructor; integrate() never allocates, prints, pauses or
// exits, and nothing here is process-wide, so any number of solvers may run
// side by side, each on its own thread.
//
//   ode::Solver<> solver(4);                       // double, method from the tolerance, dense LU
//   ode::Settings<> s;  s.rtol = 1e-8;  s.atol_each = atol;
//   auto result = solver.integrate(ode::Problem{rhs, jac}, 0.0, y, times, table, s);
//   if (!result.ok()) std::cerr << result.message << " at t = " << result.t << '\n';
//
// The model is any callable:
//   rhs(Real t, std::span<const Real> y, std::span<Real> dydt)
//   jac(Real t, std::span<const Real> y, ode::MatrixRef<Real> J)          optional
//   jac(Real t, std::span<const Real> y, ode::MatrixRef<Real> J,
//       std::span<Real> dfdt)                                             optional
// Without a Jacobian a finite-difference one is formed column by column
// (counted in Stats::fd_jac_evals and its rhs calls in Stats::rhs_evals).
// When the Jacobian does not write dfdt and Settings::autonomous is false,
// df/dt is formed by a forward difference in t.
//
// The Rosenbrock methods share one kernel (ode/solver/rosenbrock_kernel.hpp)
// that takes a coefficient table; the program's own float stepper is that
// kernel's float instance with the Kaps-Rentrop table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "ode/linalg/entry_map.hpp"
#include "ode/linalg/linear_system.hpp"
#include "ode/linalg/storage_choice.hpp"

namespace ode {

enum class Method {
  rodas5p,       // Rodas5P (Steinebach): L-stable, stiffly accurate, order 5(4), dense order 4
  rodas4,        // Rodas4 (Hairer-Wanner): L-stable, stiffly accurate, order 4(3), dense order 3
  kaps_rentrop,  // the program's four-stage method, order 4(3), not L-stable
  cash_karp,     // explicit Runge-Kutta 5(4) for non-stiff models
  automatic,     // chosen by the solver from the tolerance of each integrate() call
  // ROS34PW2 (Rang-Angermann): a W-method, L-stable, stiffly accurate,
  // order 3(2), dense order 2; keeps J and its factors over several steps
  ros34pw2,
};
// The method's name as the library writes it ("rodas5p", ..., "automatic").
const char* method_key(Method method);

// What ended an integration. ok() is true for the first three.
enum class Status {
  success,          // every output time reached
  event_stop,       // a terminal event was located; t is its time
  observer_stop,    // an observer returned false
  bad_argument,     // checked at entry, before any evaluation
  too_many_steps,   // Settings::max_steps accepted steps taken
  step_too_small,   // the step fell below the resolution of t
  singular_matrix,  // the iteration matrix stayed singular however small the step
  non_finite,       // the derivative or the state is NaN or infinite
};
const char* status_name(Status status);

// Shape of the Jacobian the solver stores and factorises.
struct Dense {};
struct Band {
  int lower;  // sub-diagonals, 0 .. n-1
  int upper;  // super-diagonals, 0 .. n-1
};
// The structural non-zeros of J, (row, column) 0-based, in any order; the
// diagonal is always added. Made from any range of objects with members row
// and column (a mechanism's Jacobian pattern, for one).
struct Sparse {
  std::vector<linalg::SparsePosition> pattern;

  // The ordering, fill and schedule already worked out for the pattern
  // (its size must be the solver's n); when given, pattern is not read.
  std::shared_ptr<const linalg::SparseLu> structure;

  Sparse() = default;
  explicit Sparse(std::vector<linalg::SparsePosition> positions) : pattern(std::move(positions)) {}
  explicit Sparse(std::shared_ptr<const linalg::SparseLu> made) : structure(std::move(made)) {}
  template <class Range>
    requires requires(const Range& r) { std::begin(r)->row; std::begin(r)->column; }
  explicit Sparse(const Range& positions) {
    for (const auto& p : positions)
      pattern.push_back({static_cast<std::uint32_t>(p.row), static_cast<std::uint32_t>(p.column)});
  }
};


// A Jacobian J = J0 + U V^T with U and V n-by-rank, rank small: J0 stored
// band or sparse (its own band or pattern), U and V beside it (MatrixRef::
// low_rank_columns/rows), and the iteration matrix solved with the factors
// of d*I - J0 and a Sherman-Morrison-Woodbury correction
// (ode/linalg/linear_system.hpp). For a model whose every row depends on
// a few sums of components: their columns would otherwise fill the band or
// the pattern.
struct LowRank {
  std::size_t rank;
};

// How a solver stores its Jacobian: Storage (ode/linalg/storage_choice.hpp).

// The Jacobian's structural widths as the model knows them: df_i/dy_j is
// zero whenever i - j > lower or j - i > upper. A solver made with a Pattern
// stores the band when that is cheaper at its n (ode/solver/storage_choice.hpp)
// and the dense matrix otherwise, without probing.
struct Pattern {
  int lower;  // sub-diagonals, 0 .. n-1
  int upper;  // super-diagonals, 0 .. n-1
};

// Writes into the solver's Jacobian storage, dense, banded or sparse. J(i, j)
// with 0-based i, j; on a banded solver an element outside the band, on a
// sparse one an element outside the pattern, is a write-only sink. The solver zeroes the storage before each call. Where an
// entry lives is the linear algebra's to say (ode/linalg/entry_map.hpp).
template <class Real>
class MatrixRef {
 public:
  // lower < 0: dense, column-major with leading dimension ld; else the band
  // of lower sub- and upper super-diagonals, ld per column.
  MatrixRef(Real* data, std::size_t n, std::size_t ld, int lower, int upper, Real* sink)
      : MatrixRef(data, linalg::EntryMap::from_widths(n, ld, lower, upper), sink) {}
  MatrixRef(Real* data, linalg::EntryMap entries, Real* sink)
      : data_(data), entries_(entries), sink_(sink) {}
  Real& operator()(std::size_t i, std::size_t j) const { return entries_.at(data_, sink_, i, j); }
  std::size_t size() const { return entries_.size(); }
  // The storage behind J(i, j) and where each entry lives in it: a model
  // that worked out its entries' offsets for this map beforehand
  // (entries().offset) may write data() directly.
  Real* data() const { return data_; }
  const linalg::EntryMap& entries() const { return entries_; }
  // A solver made with a LowRank part holds J = J0 + U V^T: J(i, j) is
  // J0's entry, and the model writes U's column q (n Reals) at
  // low_rank_columns() + q*n and V's at low_rank_rows() + q*n, both
  // zeroed before each call like J0. low_rank() is p, 0 without the part.
  std::size_t low_rank() const { return entries_.low_rank(); }
  Real* low_rank_columns() const { return data_ + entries_.low_rank_columns(); }
  Real* low_rank_rows() const { return data_ + entries_.low_rank_rows(); }

 private:
  Real* data_;
  linalg::EntryMap entries_;
  Real* sink_;
};

// One pass of iterative refinement on every stage solve, its residual in
// long double (ode/solver/refined_solve.hpp): off; on; or automatic, on
// from the step where a probe of the solves shows their rounding is a
// measurable part of the tolerance (ode/solver/tuning.hpp), which at
// loose tolerances it never is.
enum class Refine { off, automatic, on };

template <class Real = double>
struct Settings {
  Real rtol = Real(1e-6);                // relative tolerance, positive and finite
  Real atol = Real(1e-10);               // absolute tolerance of every component
  std::span<const Real> atol_each = {};  // per component (size n), replaces atol when given
  Real first_step = 0;                   // 0: estimated from the model
  Real max_step = 0;                     // 0: no limit
  long max_steps = 100000;               // accepted steps per integrate() call
  bool autonomous = false;               // true: f does not depend on t (df/dt = 0)
  std::span<const std::size_t> non_negative = {};  // components kept >= 0
  // Components the model keeps constant (their derivative identically zero,
  // a catalyst): the solver holds them at their value to the bit, so that
  // rounding in the linear algebra never moves them.
  std::span<const std::size_t> constant = {};
  Real event_tol = 0;                    // 0: about 4 ulp of t, relative to the step
  // Times a step must end on (strictly monotone in the direction of
  // integration, like the output times): where the model has a kink or a
  // jump, a step never straddles it. The step that ends on a stop takes
  // its stages from the left of it (its h ends on the last t short of the
  // stop), the next one starts with f at the stop itself: a model that
  // jumps there is seen on each side with its value on that side. Those
  // before t0 or after the end are passed over.
  std::span<const Real> stops = {};
  Refine refine = Refine::automatic;
};

struct Stats {
  long steps = 0;              // attempts
  long accepted = 0;
  long rejected = 0;
  long rhs_evals = 0;          // including those of finite differences
  long jac_evals = 0;          // calls of the model's Jacobian
  long fd_jac_evals = 0;       // finite-difference Jacobians formed
  long lu_decompositions = 0;  // factorisations of the iteration matrix made
};

// Events: one callable g(t, y, values) fills values[k] for every event k;
// a sign change of values[k] across an accepted step is located on the dense
// output to Settings::event_tol.
struct EventSpec {
  int direction = 0;      // +1: rising only, -1: falling only, 0: both
  bool terminal = false;  // stop the integration at the event
};
template <class G>
struct Events {
  G g;
  std::span<const EventSpec> specs;
};
template <class G>
Events(G, std::span<const EventSpec>) -> Events<G>;

template <class Real>
struct EventRecord {
  std::size_t index;          // which event function
  Real t;                     // located time
  int direction;              // +1 rising, -1 falling
  std::span<const Real> y;    // state at t (solver-owned, valid until the next integrate)
  std::span<const Real> g;    // every event function at t (solver-owned)
};

template <class Real = double>
struct Result {
  Status status = Status::success;
  Method method = Method::rodas5p;  // the method that ran (never automatic)
  Storage storage = Storage::dense;  // how J was stored (never automatic)
  std::array<char, 200> message{};  // NUL-terminated; empty on success
  Real t = 0;                 // time of the state in y: the last accepted time, or the event's
  std::size_t outputs = 0;    // output times written
  Real step = 0;              // the step at the failure (or the last accepted one)
  long component = -1;        // the offending component of a non-finite failure, else -1
  Stats stats;
  // Settings::refine: the stage solves were refined, from the start or from
  // the step where a probe found their rounding a part of the tolerance.
  bool refined = false;
  // Even refined, a probed solve kept an error past that part: the
  // iteration matrix's condition (near the reciprocal of the roundoff)
  // keeps the run from its tolerance. The status stays success.
  bool solves_short = false;
  std::span<const EventRecord<Real>> events;  // solver-owned, valid until the next integrate
  bool ok() const {
    return status == Status::success || status == Status::event_stop ||
           status == Status::observer_stop;
  }
};

struct NoJacobian {};
struct NoEvents {};
struct NoObserver {};

// The model: its derivative, optionally its Jacobian and its events.
template <class Rhs, class Jac = NoJacobian, class Ev = NoEvents>
struct Problem {
  Rhs rhs;
  Jac jac = {};
  Ev events = {};
};
template <class Rhs>
Problem(Rhs) -> Problem<Rhs>;
template <class Rhs, class Jac>
Problem(Rhs, Jac) -> Problem<Rhs, Jac>;
template <class Rhs, class Jac, class Ev>
Problem(Rhs, Jac, Ev) -> Problem<Rhs, Jac, Ev>;

// A view of one accepted step, handed to a step observer:
// on_step(const StepView<Real>&) -> bool (false stops).
template <class Real>
class StepView;

namespace detail {
template <class Real>
struct Model;  // the model's callables, by reference (ode/solver/model_calls.hpp)
template <class Real>
struct Workspace;  // pointers into the solver's storage (ode/solver/workspace.hpp)
}  // namespace detail

template <class Real = double>
class Solver {
 public:
  // Sizes every work array for n equations (n >= 1; n = 0 makes a solver
  // whose every integrate() returns bad_argument). max_events bounds the
  // events recorded per integrate() call; later ones are located but not kept.
  explicit Solver(std::size_t n, Method method = Method::automatic, Dense = {},
                  std::size_t max_events = 64);
  Solver(std::size_t n, Method method, Band band, std::size_t max_events = 64);
  // J0 in the band, with the low-rank part (rank 0: none).
  Solver(std::size_t n, Method method, Band band, LowRank low_rank, std::size_t max_events = 64);
  // Storage::automatic picks dense or band at the first integrate() call;
  // Storage::dense is Dense{}; Storage::band needs its widths (Band{}) and
  // makes a solver that refuses every call. The storage is sized here for
  // either choice.
  Solver(std::size_t n, Method method, Storage storage, std::size_t max_events = 64);
  // Dense or band, picked here from the model's widths.
  Solver(std::size_t n, Method method, Pattern pattern, std::size_t max_events = 64);
  // J stored and factorised sparse: the ordering, fill and elimination
  // schedule of the pattern are worked out here, once.
  Solver(std::size_t n, Method method, const Sparse& sparse, std::size_t max_events = 64)
      : Solver(n, method, sparse, LowRank{0}, max_events) {}
  // J0 sparse, with the low-rank part (rank 0: none).
  Solver(std::size_t n, Method method, const Sparse& sparse, LowRank low_rank, std::size_t max_events = 64);

  // Integrates from t0, with y the state at t0 (overwritten: the state at
  // result.t), through the output times (strictly monotone, in the direction
  // of integration, none before t0; the last is the end). states, when not
  // empty, receives times.size() rows of n values, row k the state at
  // times[k]. on_output(k, t, y) -> bool is called as each row is ready;
  // on_step(StepView) after each accepted step. Output rows come from the
  // method's dense output and never shorten a step. A step that would leave a
  // non_negative component below zero is retried smaller.
  template <class Rhs, class Jac = NoJacobian, class Ev = NoEvents, class OnOutput = NoObserver,
            class OnStep = NoObserver>
  Result<Real> integrate(const Problem<Rhs, Jac, Ev>& problem, Real t0, std::span<Real> y,
                         std::span<const Real> times, std::span<Real> states,
                         const Settings<Real>& settings = {}, OnOutput&& on_output = {},
                         OnStep&& on_step = {});

  std::size_t size() const;
  // The method asked for (automatic: each integrate() call picks one from
  // its tolerance, ode/solver/method_choice.hpp, and reports it in
  // Result::method).
  Method method() const;
  // The method of the integrate() calls that follow; every method runs in
  // the storage the solver already has.
  void set_method(Method method);
  // The storage in use: dense, band, or automatic until the first
  // integrate() call has picked one.
  Storage storage() const;

 private:
  // implementation: ode/solver/*.hpp
  static linalg::LinearSystem<Real> band_system(std::size_t n, Band band, LowRank low_rank);
  static linalg::LinearSystem<Real> sparse_system(std::size_t n, const Sparse& sparse, LowRank low_rank);
  void allocate();
  detail::Workspace<Real> carve();
  void pick_storage(const detail::Model<Real>& model, Real t0, std::span<const Real> y,
                    const Settings<Real>& settings, Stats& probe);
  Result<Real> run(const detail::Model<Real>& model, Real t0, std::span<Real> y,
                   std::span<const Real> times, std::span<Real> states,
                   const Settings<Real>& settings);

  std::size_t n_;
  Method method_;
  linalg::LinearSystem<Real> system_;  // J, its storage and the iteration matrix
  Storage storage_ = Storage::dense;   // automatic until picked
  std::size_t max_events_;
  const char* invalid_ = nullptr;      // why every integrate() is a bad argument
  std::vector<Real> reals_;            // every work array, carved by carve()
  std::vector<int> ints_;              // pivots
  std::vector<long double> sums_;      // the refined solves' residuals
  std::vector<EventRecord<Real>> records_;
};

}  // namespace ode

#include "ode/solver/solver_impl.hpp"
