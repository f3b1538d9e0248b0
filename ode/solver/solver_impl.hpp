// Solver<Real>: the solver face's object (ode/solver.hpp): its storage, and
// each integrate() call handed to the driver (ode/solver/driver.hpp) with the
// step of the solver's method and its linear system. Included at the end of
// ode/solver.hpp.
#pragma once

#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

#include "ode/linalg/linear_system.hpp"
#include "ode/solver/arguments.hpp"
#include "ode/solver/driver.hpp"
#include "ode/solver/messages.hpp"
#include "ode/solver/method_choice.hpp"
#include "ode/solver/method_steps.hpp"
#include "ode/solver/model_calls.hpp"
#include "ode/solver/step_view.hpp"
#include "ode/solver/storage_choice.hpp"
#include "ode/solver/tuning.hpp"
#include "ode/solver/workspace.hpp"

namespace ode {

namespace detail {

// The band the solver is made with, or none (0, 0) when its widths are
// outside 0 .. n-1 (every integrate() then refuses).
inline bool band_fits(std::size_t n, Band band) {
  const long ln = static_cast<long>(n);
  return band.lower >= 0 && band.upper >= 0 && band.lower < ln && band.upper < ln;
}

}  // namespace detail

template <class Real>
Solver<Real>::Solver(std::size_t n, Method method, Dense, std::size_t max_events)
    : n_(n), method_(method), system_(linalg::DenseSystem<Real>(n)), max_events_(max_events) {
  allocate();
}

template <class Real>
Solver<Real>::Solver(std::size_t n, Method method, Band band, std::size_t max_events)
    : Solver(n, method, band, LowRank{0}, max_events) {}

template <class Real>
Solver<Real>::Solver(std::size_t n, Method method, Band band, LowRank low_rank, std::size_t max_events)
    : n_(n), method_(method), system_(band_system(n, band, low_rank)), storage_(Storage::band),
      max_events_(max_events) {
  if (!detail::band_fits(n, band)) invalid_ = "band widths outside 0 .. n-1";
  allocate();
}

template <class Real>
linalg::LinearSystem<Real> Solver<Real>::band_system(std::size_t n, Band band, LowRank low_rank) {
  using Narrow = linalg::BandSystem<Real>;
  const Narrow system = detail::band_fits(n, band) ? Narrow(n, band.lower, band.upper) : Narrow(n, 0, 0);
  return linalg::LinearSystem<Real>(system, low_rank.rank);
}

template <class Real>
linalg::LinearSystem<Real> Solver<Real>::sparse_system(std::size_t n, const Sparse& sparse, LowRank low_rank) {
  linalg::SparseSystem<Real> system = sparse.structure
                                          ? linalg::SparseSystem<Real>(sparse.structure)
                                          : linalg::SparseSystem<Real>(n, sparse.pattern.data(), sparse.pattern.size());
  return linalg::LinearSystem<Real>(std::move(system), low_rank.rank);
}

template <class Real>
Solver<Real>::Solver(std::size_t n, Method method, const Sparse& sparse, LowRank low_rank, std::size_t max_events)
    : n_(n), method_(method), system_(sparse_system(n, sparse, low_rank)), storage_(Storage::sparse),
      max_events_(max_events) {
  if (sparse.structure ? sparse.structure->size() != n
                       : !linalg::SparsePattern::fits(n, sparse.pattern.data(), sparse.pattern.size()))
    invalid_ = sparse.structure ? "sparse structure made for another n" : "sparse pattern entry outside 0 .. n-1";
  allocate();
}

template <class Real>
Solver<Real>::Solver(std::size_t n, Method method, Storage storage, std::size_t max_events)
    : n_(n), method_(method), system_(linalg::DenseSystem<Real>(n)),
      storage_(storage == Storage::automatic ? storage : Storage::dense), max_events_(max_events) {
  // The band and the sparse storage need their shape: Band{lower, upper}, Sparse{pattern}.
  if (storage == Storage::band) invalid_ = "band storage needs its widths: Band{lower, upper}";
  if (storage == Storage::sparse) invalid_ = "sparse storage needs its pattern: Sparse{pattern}";
  allocate();
}

template <class Real>
Solver<Real>::Solver(std::size_t n, Method method, Pattern pattern, std::size_t max_events)
    : n_(n), method_(method), system_(linalg::DenseSystem<Real>(n)), max_events_(max_events) {
  if (!detail::band_fits(n, Band{pattern.lower, pattern.upper})) {
    invalid_ = "pattern widths outside 0 .. n-1";
  } else if (detail::band_pays(n, pattern.lower, pattern.upper)) {
    system_ = linalg::LinearSystem<Real>(linalg::BandSystem<Real>(n, pattern.lower, pattern.upper));
    storage_ = Storage::band;
  }
  allocate();
}

// The dense block covers every band the automatic choice may pick
// (band_pays), so that the storage is sized once, here.
template <class Real>
void Solver<Real>::allocate() {
  if (n_ == 0) {
    invalid_ = "n = 0: a system has at least one equation";
    return;
  }
  const std::size_t n = n_;
  const std::size_t ev = detail::MAX_EVENT_FUNCTIONS;
  reals_.assign(detail::WORK_VECTORS * n + system_.jacobian_size() + system_.lu_size() +
                    max_events_ * (n + ev) + 3 * ev + 1,
                Real(0));
  ints_.assign(system_.pivot_count(), 0);
  sums_.assign(n, 0.0L);
  records_.resize(max_events_);
}

template <class Real>
detail::Workspace<Real> Solver<Real>::carve() {
  detail::Workspace<Real> w{};
  const std::size_t n = n_;
  Real* p = reals_.data();
  auto take = [&p](std::size_t count) {
    Real* q = p;
    p += count;
    return q;
  };
  w.y = take(n), w.f = take(n), w.ft = take(n), w.ystage = take(n), w.fstage = take(n);
  w.k = take(detail::MAX_STAGES * n), w.ynew = take(n), w.err = take(n);
  w.terms = take(detail::MAX_DENSE_TERMS * n), w.fnew = take(n), w.work = take(n);
  w.fwork = take(n);
  w.solve_copy = take(n), w.correction = take(n), w.probed = take(n);
  w.sums = sums_.data();
  Real* jac = take(system_.jacobian_size());
  Real* lu = take(system_.lu_size());
  system_.bind(jac, lu, ints_.data());
  w.event_y = take(max_events_ * n);
  w.event_g = take(max_events_ * detail::MAX_EVENT_FUNCTIONS);
  w.g0 = take(detail::MAX_EVENT_FUNCTIONS), w.g1 = take(detail::MAX_EVENT_FUNCTIONS);
  w.gwork = take(detail::MAX_EVENT_FUNCTIONS), w.sink = take(1);
  return w;
}

template <class Real>
std::size_t Solver<Real>::size() const {
  return n_;
}
template <class Real>
Method Solver<Real>::method() const {
  return method_;
}
template <class Real>
void Solver<Real>::set_method(Method method) {
  method_ = method;
}
template <class Real>
Storage Solver<Real>::storage() const {
  return storage_;
}

// Storage::automatic at the first call: the widths J shows, then the band
// when it pays. The probe's evaluations are counted in probe.
template <class Real>
void Solver<Real>::pick_storage(const detail::Model<Real>& model, Real t0, std::span<const Real> y,
                                const Settings<Real>& settings, Stats& probe) {
  const detail::Workspace<Real> w = carve();
  const Pattern p = detail::probe_pattern(model, settings, t0, y.data(), n_, system_, w, probe);
  storage_ = Storage::dense;
  if (detail::band_pays(n_, p.lower, p.upper)) {
    system_ = linalg::LinearSystem<Real>(linalg::BandSystem<Real>(n_, p.lower, p.upper));
    storage_ = Storage::band;
  }
}

template <class Real>
template <class Rhs, class Jac, class Ev, class OnOutput, class OnStep>
Result<Real> Solver<Real>::integrate(const Problem<Rhs, Jac, Ev>& problem, Real t0,
                                     std::span<Real> y, std::span<const Real> times,
                                     std::span<Real> states, const Settings<Real>& settings,
                                     OnOutput&& on_output, OnStep&& on_step) {
  using detail::FunctionRef;
  detail::Model<Real> model;
  model.rhs = FunctionRef<void(Real, std::span<const Real>, std::span<Real>)>(problem.rhs);
  if constexpr (detail::jacobian_with_dfdt<Jac, Real>) {
    model.jac_dfdt =
        FunctionRef<void(Real, std::span<const Real>, MatrixRef<Real>, std::span<Real>)>(problem.jac);
  } else if constexpr (detail::jacobian_plain<Jac, Real>) {
    model.jac = FunctionRef<void(Real, std::span<const Real>, MatrixRef<Real>)>(problem.jac);
  } else {
    static_assert(std::is_same_v<Jac, NoJacobian>,
                  "a Jacobian is called jac(t, y, J) or jac(t, y, J, dfdt)");
  }
  if constexpr (!std::is_same_v<Ev, NoEvents>) {
    model.events = FunctionRef<void(Real, std::span<const Real>, std::span<Real>)>(problem.events.g);
    model.specs = problem.events.specs;
  }
  if constexpr (!std::is_same_v<std::decay_t<OnOutput>, NoObserver>)
    model.on_output = FunctionRef<bool(std::size_t, Real, std::span<const Real>)>(on_output);
  if constexpr (!std::is_same_v<std::decay_t<OnStep>, NoObserver>)
    model.on_step = FunctionRef<bool(const StepView<Real>&)>(on_step);

  return run(model, t0, y, times, states, settings);
}

template <class Real>
Result<Real> Solver<Real>::run(const detail::Model<Real>& model, Real t0, std::span<Real> y,
                               std::span<const Real> times, std::span<Real> states,
                               const Settings<Real>& s) {
  const Method method = detail::choose_method(method_, static_cast<double>(s.rtol));
  Result<Real> refused;
  refused.t = t0;
  refused.method = method;
  refused.storage = storage_ == Storage::automatic ? Storage::dense : storage_;
  if (invalid_) {
    detail::fail(refused, Status::bad_argument, "bad argument: %s", invalid_);
    return refused;
  }
  if (const char* why = detail::argument_error(n_, model.specs, t0,
                                               std::span<const Real>(y.data(), y.size()), times,
                                               states, s)) {
    detail::fail(refused, Status::bad_argument, "bad argument: %s", why);
    return refused;
  }
  Stats probe;
  if (storage_ == Storage::automatic)
    pick_storage(model, t0, std::span<const Real>(y.data(), y.size()), s, probe);
  const detail::MethodSteps<Real> steps;
  const detail::Workspace<Real> w = carve();
  detail::Driver<Real> driver(model, s, steps.of(method), system_, w,
                              {records_.data(), max_events_}, y, times, states);
  Result<Real> result = driver.integrate(t0);
  result.method = method;
  result.storage = storage_;
  result.stats.rhs_evals += probe.rhs_evals;
  result.stats.jac_evals += probe.jac_evals;
  result.stats.fd_jac_evals += probe.fd_jac_evals;
  return result;
}

}  // namespace ode
