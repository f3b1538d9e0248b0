// The integration loop of the solver face: it owns t, h, the outputs, the
// events, the counts and what a failure does, and holds the method through
// its step face (step.hpp), the Jacobian through the linear system. Its
// pieces follow the algorithm (CVODE calls them cvHin, cvStep,
// cvDoErrorTest, cvHandleFailure, cvRcheck):
//   start            the rows at t0, f(t0), the events at t0, the initial step
//   within_limits    the step limit, the landing on the end, the resolution of t
//   attempt          the matrix setup (matrix_setup.hpp: the Jacobian when
//                    due, the factors for the step's shift), one step of the
//                    method, its solves refined or probed (refined_solve.hpp)
//   error_test       non-finite values, the error norm, non-negativity
//   on_singular, on_non_finite, on_error_test_failure
//                    a failed attempt: retried smaller, or the end
//   accept           events, output rows, the step observer, moving on
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

#include "ode/linalg/linear_system.hpp"
#include "ode/solver.hpp"
#include "ode/solver/controller.hpp"
#include "ode/solver/counted_rhs.hpp"
#include "ode/solver/error_norm.hpp"
#include "ode/solver/event_locator.hpp"
#include "ode/solver/initial_step.hpp"
#include "ode/solver/iteration_shift.hpp"
#include "ode/solver/matrix_setup.hpp"
#include "ode/solver/messages.hpp"
#include "ode/solver/model_calls.hpp"
#include "ode/solver/refined_solve.hpp"
#include "ode/solver/step.hpp"
#include "ode/solver/step_view.hpp"
#include "ode/solver/tuning.hpp"
#include "ode/solver/workspace.hpp"

namespace ode::detail {

// Where the events of one run are kept (solver-owned).
template <class Real>
struct EventStore {
  EventRecord<Real>* records;
  std::size_t capacity;
};

template <class Real>
class Driver {
 public:
  // The arguments have been checked (arguments.hpp).
  Driver(const Model<Real>& model, const Settings<Real>& settings, const Step<Real>& step,
         const linalg::LinearSystem<Real>& system, const Workspace<Real>& w, EventStore<Real> events,
         std::span<Real> y, std::span<const Real> times, std::span<Real> states)
      : model_(model), s_(settings), step_(&step), system_(system), w_(w), store_(events),
        y_(y), times_(times), states_(states), n_(y.size()),
        has_events_(static_cast<bool>(model.events)),
        nev_(has_events_ ? model.specs.size() : 0), rhs_{model.rhs, n_, result_.stats},
        weight_{settings.rtol, settings.atol_each.empty() ? nullptr : settings.atol_each.data(),
                settings.atol},
        J_(system.jacobian(), system.entries(), w.sink), buffers_(w.step_buffers(n_)),
        t_end_(times.back()),
        setup_(system, step.traits().tolerates_old_jacobian, result_.stats),
        refined_(system, n_, w.solve_copy, w.correction, w.probed, w.sums),
        refining_(settings.refine == Refine::on) {
    result_.refined = refining_;
  }

  Result<Real> integrate(Real t0) {
    if (start(t0)) {
      for (;;) {
        if (!within_limits()) break;
        const Verdict verdict = attempt();
        if (verdict == Verdict::retry) continue;
        if (verdict == Verdict::stop || accept() == Verdict::stop) break;
      }
    }
    return result_;
  }

 private:
  enum class Verdict { accepted, retry, stop };

  // ---- the end of a run ---------------------------------------------------

  Verdict finish(Status status) {
    if (result_.status == Status::success) result_.status = status;
    for (std::size_t i = 0; i < n_; ++i) y_[i] = w_.y[i];
    result_.t = t_;
    result_.outputs = next_out_;
    result_.events = std::span<const EventRecord<Real>>(store_.records, records_);
    return Verdict::stop;
  }
  // Ends the run at a state of the accepted step.
  Verdict stop_at(Real t, const Real* state, Status status) {
    for (std::size_t i = 0; i < n_; ++i) w_.y[i] = state[i];
    t_ = t;
    result_.step = h_taken_;
    return finish(status);
  }

  // ---- output rows --------------------------------------------------------

  // Writes row k (from row_values, which may be the row itself) and hands it
  // to the observer; false: the observer stops.
  bool emit(std::size_t k, const Real* row_values) {
    Real* row = row_for(k);
    if (row != row_values)
      for (std::size_t i = 0; i < n_; ++i) row[i] = row_values[i];
    if (model_.on_output) return model_.on_output(k, times_[k], std::span<const Real>(row, n_));
    return true;
  }
  Real* row_for(std::size_t k) const { return states_.empty() ? w_.work : states_.data() + k * n_; }

  // ---- start --------------------------------------------------------------

  // The rows at t0, f(t0), the events at t0 and the first step; false when
  // the run has already ended.
  bool start(Real t0) {
    result_.t = t0;
    for (std::size_t i = 0; i < n_; ++i) w_.y[i] = y_[i];
    t_ = t0;
    while (next_out_ < times_.size() && times_[next_out_] == t0) {
      if (!emit(next_out_, w_.y)) {
        ++next_out_;
        finish(Status::observer_stop);
        return false;
      }
      ++next_out_;
    }
    if (next_out_ == times_.size()) {
      finish(Status::success);
      return false;
    }
    rhs_(t_, w_.y, w_.f);
    if (const long c = first_non_finite(w_.f, n_); c >= 0) {
      result_.component = c;
      fail(result_, Status::non_finite,
           "non-finite derivative at t = %.17g, component %ld, before the first step",
           static_cast<double>(t_), c);
      finish(Status::non_finite);
      return false;
    }
    if (has_events_) model_.events(t_, std::span<const Real>(w_.y, n_), std::span<Real>(w_.g0, nev_));

    dir_ = t_end_ >= t0 ? 1.0 : -1.0;
    const double span_all = std::fabs(static_cast<double>(t_end_) - t0);
    h_max_ = s_.max_step > 0 ? std::fmin(static_cast<double>(s_.max_step), span_all) : span_all;
    const double h = s_.first_step != 0
                         ? std::fmin(std::fabs(static_cast<double>(s_.first_step)), h_max_)
                         : estimate_initial_step(rhs_, t_, static_cast<const Real*>(w_.y),
                                                 static_cast<const Real*>(w_.f), n_, weight_,
                                                 step_->traits().order, dir_, h_max_, w_.work, w_.fwork);
    h_ = dir_ * h;
    control_.exponent = 1.0 / (step_->traits().embedded_order + 1);
    return true;
  }

  // ---- limits of the next attempt -----------------------------------------

  // The step limit, the last step (one that would stop just short of the
  // end is stretched to it), the resolution of t; false: the run has ended.
  bool within_limits() {
    if (accepted_ >= s_.max_steps) {
      fail(result_, Status::too_many_steps,
           "too many steps: %ld accepted steps without reaching t = %.17g", accepted_,
           static_cast<double>(t_end_));
      result_.step = static_cast<Real>(h_);
      finish(Status::too_many_steps);
      return false;
    }
    last_ = false;
    at_stop_ = false;
    if ((static_cast<double>(t_) + STRETCH_TO_END * h_ - t_end_) * dir_ >= 0) {
      h_ = static_cast<double>(t_end_) - t_;
      last_ = true;
    }
    // A stop before the end cuts even the last step short.
    if (land_on_stop()) last_ = false;
    if (std::fabs(h_) <= T_RESOLUTION_ULPS * EPS * std::fabs(static_cast<double>(t_)) || h_ == 0) {
      step_too_small();
      return false;
    }
    return true;
  }
  // A step that would pass the next of Settings::stops (or stop just short
  // of it) ends on it, so that the model's kinks there (a rate switched on
  // at sunrise) fall between steps, never inside one.
  bool land_on_stop() {
    const std::span<const Real> stops = s_.stops;
    while (next_stop_ < stops.size() && (static_cast<double>(stops[next_stop_]) - t_) * dir_ <= 0) ++next_stop_;
    if (next_stop_ == stops.size()) return false;
    const Real stop = stops[next_stop_];
    if ((static_cast<double>(stop) - t_end_) * dir_ >= 0) return false;  // the end comes first
    if ((static_cast<double>(t_) + STRETCH_TO_END * h_ - stop) * dir_ >= 0) {
      h_ = static_cast<double>(stop) - t_;
      at_stop_ = true;
    }
    return at_stop_;
  }
  void step_too_small() {
    result_.step = static_cast<Real>(h_);
    if (non_finite_in_a_row_ > 0 && reported_component_ >= 0) {
      // The steps were cut for non-finite derivatives: that is the cause.
      result_.component = reported_component_;
      fail(result_, Status::non_finite,
           "non-finite derivative at t = %.17g (steps down to %.3g from t = %.17g), component %ld",
           static_cast<double>(reported_t_), h_, static_cast<double>(t_), reported_component_);
      finish(Status::non_finite);
      return;
    }
    fail(result_, Status::step_too_small,
         "step too small: h = %.3g at t = %.17g is below the resolution of t", h_,
         static_cast<double>(t_));
    finish(Status::step_too_small);
  }

  // ---- one attempt --------------------------------------------------------

  Verdict attempt() {
    hr_ = static_cast<Real>(h_);
    t_new_ = last_ ? t_end_ : at_stop_ ? s_.stops[next_stop_] : static_cast<Real>(t_ + hr_);
    if (at_stop_) end_short_of_stop();
    const bool implicit = step_->traits().implicit;
    if (implicit && setup_.jacobian_due()) {
      if (!form_jacobian_at_t()) return Verdict::stop;
      setup_.jacobian_formed();
    }
    ++result_.stats.steps;
    rhs_.forget();
    if (implicit &&
        setup_.prepare(kernel::iteration_shift(static_cast<double>(hr_), step_->traits().gamma)) != 0)
      return on_singular();
    const bool probe = implicit && probe_due();
    if (implicit && (refining_ || probe)) {
      refined_.arm(setup_.factored_shift(), refining_, probe);
      step_->attempt_refined(refined_, rhs_, t_, hr_, buffers_);
      if (probe) judge_probe();
    } else {
      step_->attempt(system_, rhs_, t_, hr_, buffers_);
    }
    singular_in_a_row_ = 0;
    return error_test();
  }
  // A step that lands on a stop takes its stages from the left of it: its
  // h ends on the last t short of the stop, so that a model that jumps
  // there (a rate held over each interval of t, FLOOR(t / c)) is seen with
  // its value before the jump all through the step, as from a restart; f
  // at the stop itself, from the right, starts the next step. t - stop is
  // exact when t is near the stop (Sterbenz); when it is not, |h| is so
  // large that a step of its last place moves t + h by at most one of
  // t's, so a few tries suffice.
  void end_short_of_stop() {
    const Real stop = t_new_;
    hr_ = static_cast<Real>(std::nextafter(static_cast<double>(stop), static_cast<double>(t_)) - t_);
    for (int k = 0; k < 4 && (static_cast<double>(t_) + hr_ - stop) * dir_ >= 0; ++k)
      hr_ = std::nextafter(hr_, static_cast<Real>(0));
  }
  // Below PROBE_RTOL every PROBE_INTERVAL-th attempt probes its first
  // solve (Refine::off never does).
  bool probe_due() const {
    return s_.refine != Refine::off && s_.rtol < PROBE_RTOL &&
           result_.stats.steps % PROBE_INTERVAL == 0;
  }
  // The probed solve's remaining error relative to its solution, both in
  // the error weights (about the factors' condition times the roundoff, as
  // the solve meets it; refined, about its square). Past SOLVE_ROUNDING_SHARE
  // of rtol the solves' rounding is a part of the tolerance the error
  // estimate cannot see: plain solves are refined from here on
  // (Refine::automatic); refined ones are short of the tolerance, which the
  // result says.
  void judge_probe() {
    const Real* y = w_.y;
    const double x = weighted_rms(n_, static_cast<const Real*>(w_.k), y, y, weight_);
    const double dx = weighted_rms(n_, refined_.probed(), y, y, weight_);
    if (!(x > 0) || dx <= SOLVE_ROUNDING_SHARE * static_cast<double>(s_.rtol) * x) return;
    if (refining_) {
      result_.solves_short = true;
    } else if (s_.refine == Refine::automatic) {
      refining_ = true;
      result_.refined = true;
    }
  }
  bool form_jacobian_at_t() {
    const long bad = form_jacobian(model_, t_, static_cast<const Real*>(w_.y),
                                   static_cast<const Real*>(w_.f), n_, J_, system_, w_.ft,
                                   s_.autonomous, weight_, h_, w_.work, w_.fwork, result_.stats);
    if (bad < 0) return true;
    result_.component = bad;
    result_.step = static_cast<Real>(h_);
    fail(result_, Status::non_finite, "non-finite Jacobian or df/dt at t = %.17g, row %ld",
         static_cast<double>(t_), bad);
    finish(Status::non_finite);
    return false;
  }

  // A trial whose values are not finite is retried smaller; one within the
  // tolerance that keeps every non_negative component at or above zero gets
  // f at its end.
  Verdict error_test() {
    for (const std::size_t i : s_.constant) {
      w_.ynew[i] = w_.y[i];
      w_.err[i] = 0;
    }
    long bad = first_non_finite(w_.ynew, n_);
    if (bad < 0) bad = first_non_finite(w_.err, n_);
    double err = 0;
    if (bad < 0) {
      err = weighted_rms(n_, static_cast<const Real*>(w_.err), static_cast<const Real*>(w_.y),
                         static_cast<const Real*>(w_.ynew), weight_);
      if (!std::isfinite(err)) bad = 0;
    }
    if (bad < 0 && err <= 1.0) {
      const double cut = non_negative_cut();
      if (cut < 1.0) return retry_with(h_ * std::fmax(NON_NEGATIVE_SMALLEST_CUT, cut));
      rhs_(t_new_, w_.ynew, w_.fnew);
      if (rhs_.bad_component >= 0) bad = rhs_.bad_component;
    }
    if (bad >= 0) return on_non_finite(bad);
    if (err > 1.0) return on_error_test_failure(err);
    err_ = err;
    return Verdict::accepted;
  }
  // Non-negativity: a small violation (within the tolerance) is set to zero;
  // a larger one asks for the step to be cut (the factor, below 1) to land
  // short of zero.
  double non_negative_cut() {
    double cut = 1.0;
    for (const std::size_t i : s_.non_negative) {
      if (w_.ynew[i] >= 0) continue;
      if (-static_cast<double>(w_.ynew[i]) <= weight_.of(i, w_.y[i])) {
        w_.ynew[i] = 0;
      } else {
        const double y0i = w_.y[i];
        cut = std::fmin(cut, y0i > 0 ? NON_NEGATIVE_LANDING * y0i / (y0i - w_.ynew[i])
                                     : NON_NEGATIVE_SMALLEST_CUT);
      }
    }
    return cut;
  }

  // ---- failed attempts ----------------------------------------------------

  Verdict retry_with(double h) {
    ++result_.stats.rejected;
    h_ = h;
    rejected_ = true;
    return Verdict::retry;
  }
  Verdict on_singular() {
    if (++singular_in_a_row_ >= MAX_SINGULAR) {
      ++result_.stats.rejected;
      fail(result_, Status::singular_matrix,
           "singular iteration matrix at t = %.17g however small the step (h = %.3g)",
           static_cast<double>(t_), h_);
      result_.step = hr_;
      return finish(Status::singular_matrix);
    }
    return retry_with(h_ * FAILURE_CUT);
  }
  // A model that stays non-finite however small the step is reported.
  Verdict on_non_finite(long bad) {
    reported_component_ = rhs_.bad_component;
    reported_t_ = rhs_.bad_t;
    if (++non_finite_in_a_row_ >= MAX_NON_FINITE) {
      result_.step = hr_;
      if (rhs_.bad_component >= 0) {
        result_.component = rhs_.bad_component;
        fail(result_, Status::non_finite,
             "non-finite derivative at t = %.17g (step %.3g from t = %.17g), component %ld",
             static_cast<double>(rhs_.bad_t), h_, static_cast<double>(t_), rhs_.bad_component);
      } else {
        result_.component = bad;
        fail(result_, Status::non_finite,
             "non-finite state at t = %.17g (step %.3g from t = %.17g), component %ld",
             static_cast<double>(t_new_), h_, static_cast<double>(t_), bad);
      }
      return finish(Status::non_finite);
    }
    return retry_with(h_ * FAILURE_CUT);
  }
  Verdict on_error_test_failure(double err) {
    setup_.step_rejected();
    return retry_with(first_step_ ? FIRST_STEP_CUT * h_ : control_.reject(h_, err));
  }

  // ---- an accepted step ---------------------------------------------------

  Verdict accept() {
    non_finite_in_a_row_ = 0;
    ++result_.stats.accepted;
    ++accepted_;
    first_step_ = false;
    dense_ready_ = false;
    h_taken_ = static_cast<Real>(static_cast<double>(t_new_) - t_);
    const StepView<Real> view(t_, t_new_, n_, w_.y, w_.ynew, w_.terms, step_->traits().dense_terms);
    Real t_stop = t_new_;
    bool stop_at_event = false;
    if (has_events_) locate_events_in(view, t_stop, stop_at_event);
    if (!emit_rows_in(view, t_stop)) return Verdict::stop;
    if (model_.on_step) {
      ensure_dense_terms();
      if (!model_.on_step(view)) return stop_at(t_new_, w_.ynew, Status::observer_stop);
    }
    if (stop_at_event) {
      view.state_at(t_stop, std::span<Real>(w_.work, n_));
      return stop_at(t_stop, w_.work, Status::event_stop);
    }
    return move_on();
  }
  // The continuous extension, formed only when something reads inside the
  // step (it never feeds back into the integration).
  void ensure_dense_terms() {
    if (dense_ready_) return;
    step_->form_dense_terms(hr_, buffers_);
    for (const std::size_t i : s_.constant)
      for (std::size_t r = 0; r < step_->traits().dense_terms; ++r) w_.terms[r * n_ + i] = 0;
    dense_ready_ = true;
  }
  // Events on the dense output: the earliest terminal one ends the step.
  void locate_events_in(const StepView<Real>& view, Real& t_stop, bool& stop) {
    ensure_dense_terms();
    model_.events(t_new_, std::span<const Real>(w_.ynew, n_), std::span<Real>(w_.g1, nev_));
    const Real tol = s_.event_tol > 0
                         ? s_.event_tol
                         : static_cast<Real>(T_RESOLUTION_ULPS * EPS *
                                             std::fmax(std::fabs(static_cast<double>(t_)),
                                                       std::fabs(static_cast<double>(t_new_))));
    records_ = locate_events(model_.events, model_.specs, view, w_.g0, w_.g1, w_.gwork, w_.work,
                             nev_, n_, tol, store_.records, records_, store_.capacity, w_.event_y,
                             w_.event_g, t_stop, stop);
  }
  // The output rows up to t_stop; false: the observer stopped the run.
  bool emit_rows_in(const StepView<Real>& view, Real t_stop) {
    while (next_out_ < times_.size() &&
           (static_cast<double>(times_[next_out_]) - t_stop) * dir_ <= 0) {
      const Real tk = times_[next_out_];
      Real* row = row_for(next_out_);
      if (tk == t_new_) {
        for (std::size_t i = 0; i < n_; ++i) row[i] = w_.ynew[i];
      } else {
        ensure_dense_terms();
        view.state_at(tk, std::span<Real>(row, n_));
      }
      const std::size_t k = next_out_++;
      if (!emit(k, row)) {
        stop_at(tk, row, Status::observer_stop);
        return false;
      }
    }
    return true;
  }
  Verdict move_on() {
    double h_next = control_.accept(h_, err_, rejected_);
    rejected_ = false;
    for (std::size_t i = 0; i < n_; ++i) {
      w_.y[i] = w_.ynew[i];
      w_.f[i] = w_.fnew[i];
    }
    for (std::size_t e = 0; e < nev_; ++e) w_.g0[e] = w_.g1[e];
    t_ = t_new_;
    setup_.step_accepted();
    result_.step = h_taken_;
    if (last_ || next_out_ == times_.size()) return finish(Status::success);
    if (std::fabs(h_next) > h_max_) h_next = dir_ * h_max_;
    h_ = h_next;
    return Verdict::accepted;
  }

  static constexpr double EPS = std::numeric_limits<Real>::epsilon();

  // What the run integrates, and where.
  const Model<Real>& model_;
  const Settings<Real>& s_;
  const Step<Real>* step_;  // the method of the next attempt
  const linalg::LinearSystem<Real>& system_;
  const Workspace<Real> w_;
  const EventStore<Real> store_;
  const std::span<Real> y_;
  const std::span<const Real> times_;
  const std::span<Real> states_;
  const std::size_t n_;
  const bool has_events_;
  const std::size_t nev_;
  Result<Real> result_;
  CountedRhs<Real> rhs_;
  const ErrorWeight<Real> weight_;
  const MatrixRef<Real> J_;
  const StepBuffers<Real> buffers_;
  const Real t_end_;
  MatrixSetup<Real> setup_;
  RefinedSolve<Real> refined_;
  bool refining_;  // every solve refined from here on

  // Where it stands.
  Real t_ = 0;
  double h_ = 0, h_max_ = 0, dir_ = 1;
  std::size_t next_out_ = 0, records_ = 0;
  long accepted_ = 0;
  Controller control_;
  bool rejected_ = false;    // the current step has been rejected at least once
  bool first_step_ = true;
  int singular_in_a_row_ = 0, non_finite_in_a_row_ = 0;
  long reported_component_ = -1;  // the non-finite derivative of the last failed attempt
  Real reported_t_ = 0;

  // The current attempt.
  bool last_ = false;     // it lands on the end
  bool at_stop_ = false;  // it lands on stops[next_stop_]
  std::size_t next_stop_ = 0;
  Real hr_ = 0, t_new_ = 0, h_taken_ = 0;
  double err_ = 0;
  bool dense_ready_ = false;
};

}  // namespace ode::detail
