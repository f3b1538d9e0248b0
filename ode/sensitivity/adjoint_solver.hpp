// The gradient of one scalar of a Rosenbrock run with respect to every
// parameter of the model and every initial value at once, by the discrete
// adjoint of the method: the exact gradient of the numbers the run's steps
// compute, for the step sequence it took (the steps' dependence on the
// parameters through the error control is not followed).
//
//   ode::sensitivity::RosenbrockAdjoint<Model> adjoint(model, ode::Method::rodas5p, ode::Dense{});
//   adjoint.integrate(0.0, y, t_end, settings);            // the run, checkpointed
//   adjoint.gradient(weights_at_end, {}, dg_dy0, dg_dp);   // g = weights . y(t_end)
//
// The scalar is g = w_end^T y(t_end) + the integral of w_int^T y over the
// run, either part empty. The forward run is the solver's (integrate, its
// accepted steps recorded through its step observer) or a given sequence of
// step ends (run_steps). Of its states a bounded number is kept
// (adjoint_checkpoints.hpp); gradient() recomputes the states between two
// kept ones, then takes the steps back one by one (adjoint_step.hpp), on
// the same storage of J (dense, band or sparse) with transposed solves on
// each step's own factors.
//
// The model is held by reference: it outlives the adjoint. Memory: `slots` states, the times of at most max_steps steps, and for
// the sweep one segment of stride()+1 states, sized by gradient() before
// it starts; nothing allocates while the run or the sweep goes.
//
// The methods are those that form J at every step (Rodas5P, Rodas4, the
// program's four-stage method); a W-method's run, which keeps old
// Jacobians, is refused. The model must be autonomous, which the caller
// states with Settings::autonomous (a run without it is refused: the sweep
// has no df/dt terms); Settings::non_negative and constant, which change
// the state outside the method's formulas, are refused too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "ode/linalg/linear_system.hpp"
#include "ode/sensitivity/adjoint_checkpoints.hpp"
#include "ode/sensitivity/adjoint_model.hpp"
#include "ode/sensitivity/adjoint_step.hpp"
#include "ode/solver.hpp"
#include "ode/solver/kaps_rentrop_table.hpp"
#include "ode/solver/rodas4_table.hpp"
#include "ode/solver/rodas5p_table.hpp"
#include "ode/solver/step_view.hpp"
#include "ode/solver/tuning.hpp"

namespace ode::sensitivity {

// What the sweep did: the work beyond the forward run.
struct AdjointStats {
  long steps_recomputed = 0;  // forward steps taken again, stages included
  long steps_back = 0;        // steps differentiated
  long stage_jacobians = 0;   // J formed at stage states (none when the model
                              // gives J^T w itself)
};

template <AdjointModel Model>
class RosenbrockAdjoint {
 public:
  static constexpr std::size_t DEFAULT_SLOTS = 64;

  RosenbrockAdjoint(const Model& model, Method method, Dense, std::size_t slots = DEFAULT_SLOTS,
                    std::size_t max_steps = 100000)
      : RosenbrockAdjoint(model, method, linalg::LinearSystem<double>(linalg::DenseSystem<double>(model.size())),
                          Solver<double>(model.size(), method, Dense{}), slots, max_steps) {}
  RosenbrockAdjoint(const Model& model, Method method, Band band, std::size_t slots = DEFAULT_SLOTS,
                    std::size_t max_steps = 100000)
      : RosenbrockAdjoint(model, method,
                          linalg::LinearSystem<double>(linalg::BandSystem<double>(model.size(), band.lower, band.upper)),
                          Solver<double>(model.size(), method, band), slots, max_steps) {}
  // The pattern's structure is made once, for the run and the sweep.
  RosenbrockAdjoint(const Model& model, Method method, const Sparse& sparse, std::size_t slots = DEFAULT_SLOTS,
                    std::size_t max_steps = 100000)
      : RosenbrockAdjoint(model, method, sparse_structure(model.size(), sparse), slots, max_steps) {}

  // The solver's run from (t0, y) to t_end, each accepted step recorded; y
  // out: the state at the end.
  Result<double> integrate(double t0, std::span<double> y, double t_end, const Settings<double>& settings) {
    Result<double> result;
    ran_ = false;
    if (!check(settings, y.size(), result)) return result;
    Settings<double> s = settings;
    s.max_steps = std::min<long>(s.max_steps, static_cast<long>(max_steps_));
    checkpoints_.start(t0, y);
    auto rhs = [this](double t, std::span<const double> x, std::span<double> f) { model_.rhs(t, x, f); };
    auto jac = [this](double t, std::span<const double> x, MatrixRef<double> J) { model_.jacobian(t, x, J); };
    const double times[1] = {t_end};
    result = solver_.integrate(Problem{rhs, jac}, t0, y, std::span<const double>(times, 1), {}, s, NoObserver{},
                               [this](const StepView<double>& view) {
                                 return checkpoints_.step(view.t(), view.state());
                               });
    ran_ = result.status == Status::success;
    return result;
  }

  // The steps from (t0, y) ending at ends[0], ends[1], ... (a sequence
  // fixed beforehand: the discrete map the gradient is exact for). y out:
  // the state at the last end.
  // Returns 0, -1 for a method the adjoint does not follow or more ends than
  // max_steps, or the factoriser's code.
  int run_steps(double t0, std::span<double> y, std::span<const double> ends) {
    ran_ = false;
    if (!follows(method_) || ends.size() > max_steps_ || y.size() != n_) return -1;
    checkpoints_.start(t0, y);
    double t = t0;
    for (const double end : ends) {
      if (const int info = forward(t, end - t, y.data(), ynew_.data())) return info;
      std::copy(ynew_.begin(), ynew_.end(), y.begin());
      t = end;
      checkpoints_.step(t, y);
    }
    ran_ = true;
    return 0;
  }

  // dg/dy0 (n) and dg/dp (the model's parameter_count()) of
  // g = end_weights^T y(t_end) + integral of integral_weights^T y dt over
  // the last run (either weight vector empty, else of n). Returns 0; -1 when
  // there is no complete run or a size is wrong; else the factoriser's code.
  int gradient(std::span<const double> end_weights, std::span<const double> integral_weights,
               std::span<double> dg_dy0, std::span<double> dg_dp) {
    auto fits = [this](std::size_t size) { return size == 0 || size == n_; };
    if (!ran_ || !fits(end_weights.size()) || !fits(integral_weights.size()) || dg_dy0.size() != n_ ||
        dg_dp.size() != p_)
      return -1;
    const std::size_t n = n_, stride = checkpoints_.stride(), steps = checkpoints_.steps();
    segment_.resize((stride + 1) * n);
    std::fill(dg_dy0.begin(), dg_dy0.end(), 0.0);
    std::fill(dg_dp.begin(), dg_dp.end(), 0.0);
    if (!end_weights.empty()) std::copy(end_weights.begin(), end_weights.end(), dg_dy0.begin());
    stats_ = {};
    for (std::size_t slot = checkpoints_.kept(); slot-- > 0;) {
      const std::size_t first = slot * stride, last = std::min(first + stride, steps);
      const std::span<const double> kept = checkpoints_.state(slot);
      std::copy(kept.begin(), kept.end(), segment_.begin());
      for (std::size_t j = first; j + 1 < last; ++j) {
        if (const int info = forward(checkpoints_.time(j), step_of(j), state(j - first), state(j - first + 1)))
          return info;
        ++stats_.steps_recomputed;
      }
      for (std::size_t j = last; j-- > first;) {
        if (const int info = backward(checkpoints_.time(j), step_of(j), state(j - first), integral_weights,
                                      dg_dy0.data(), dg_dp.data()))
          return info;
        ++stats_.steps_back;
      }
    }
    return 0;
  }

  const AdjointCheckpoints& checkpoints() const { return checkpoints_; }
  const AdjointStats& stats() const { return stats_; }
  // Bytes held beyond the model: the checkpoints, the sweep's segment, the
  // linear system and the work vectors.
  std::size_t bytes() const {
    return checkpoints_.bytes() +
           (segment_.size() + reals_.size() + jac_.size() + lu_.size() + ynew_.size()) * sizeof(double) +
           piv_.size() * sizeof(int);
  }

 private:
  RosenbrockAdjoint(const Model& model, Method method, std::shared_ptr<const linalg::SparseLu> structure,
                    std::size_t slots, std::size_t max_steps)
      : RosenbrockAdjoint(model, method, linalg::LinearSystem<double>(linalg::SparseSystem<double>(structure)),
                          Solver<double>(model.size(), method, Sparse(structure)), slots, max_steps) {}
  RosenbrockAdjoint(const Model& model, Method method, linalg::LinearSystem<double> system, Solver<double> solver,
                    std::size_t slots, std::size_t max_steps)
      : model_(model), method_(method), n_(model.size()), p_(model.parameter_count()), max_steps_(max_steps),
        system_(std::move(system)), solver_(std::move(solver)), checkpoints_(model.size(), max_steps, slots),
        ynew_(model.size()) {
    constexpr std::size_t S = ::ode::detail::MAX_STAGES;
    const std::size_t n = n_;
    jac_.resize(system_.jacobian_size());
    lu_.resize(system_.lu_size());
    piv_.resize(system_.pivot_count());
    system_.bind(jac_.data(), lu_.data(), piv_.data());
    reals_.assign(7 * n + 2 * S * n + S * n + p_ + system_.jacobian_size() + 1, 0.0);
    double* at = reals_.data();
    auto carve = [&at](std::size_t count) {
      double* v = at;
      at += count;
      return v;
    };
    work_.n = n;
    work_.p = p_;
    work_.f = carve(n);
    work_.ft = carve(n);
    work_.ystage = carve(S * n);
    work_.fstage = carve(n);
    work_.k = carve(S * n);
    work_.err = carve(n);
    work_.kbar = carve(S * n);
    work_.u = carve(n);
    work_.fbar = carve(n);
    work_.v = carve(n);
    work_.ptmp = carve(p_);
    work_.jac_stage = carve(system_.jacobian_size());
    work_.sink = carve(1);
  }
  static std::shared_ptr<const linalg::SparseLu> sparse_structure(std::size_t n, const Sparse& sparse) {
    if (sparse.structure) return sparse.structure;
    return std::make_shared<const linalg::SparseLu>(
        linalg::SparsePattern(n, sparse.pattern.data(), sparse.pattern.size()));
  }

  bool check(const Settings<double>& s, std::size_t size, Result<double>& result) const {
    const char* why = nullptr;
    if (size != n_)
      why = "the state's size is not the model's";
    else if (!follows(method_))
      why = "the adjoint follows the Rosenbrock methods that form J at every step (rodas5p, rodas4, kaps_rentrop)";
    else if (!s.autonomous)
      why = "the adjoint differentiates autonomous models only (no df/dt terms): say so with Settings::autonomous";
    else if (!s.non_negative.empty() || !s.constant.empty())
      why = "the adjoint takes no non_negative or constant components: they change the state outside the method";
    if (!why) return true;
    result.status = Status::bad_argument;
    std::snprintf(result.message.data(), result.message.size(), "%s", why);
    return false;
  }

  static bool follows(Method method) {
    return method == Method::rodas5p || method == Method::rodas4 || method == Method::kaps_rentrop;
  }
  double step_of(std::size_t j) const { return checkpoints_.time(j + 1) - checkpoints_.time(j); }
  double* state(std::size_t i) { return segment_.data() + i * n_; }

  int forward(double t, double h, const double* y, double* ynew) {
    switch (method_) {
      case Method::rodas4: return detail::forward_step<rodas4_table>(model_, system_, t, h, y, ynew, work_);
      case Method::kaps_rentrop:
        return detail::forward_step<kaps_rentrop_table>(model_, system_, t, h, y, ynew, work_);
      default: return detail::forward_step<rodas5p_table>(model_, system_, t, h, y, ynew, work_);
    }
  }
  int backward(double t, double h, const double* y, std::span<const double> wq, double* lambda, double* mu) {
    switch (method_) {
      case Method::rodas4:
        return counted<rodas4_table>(detail::backward_step<rodas4_table>(model_, system_, t, h, y, ynew_.data(), wq,
                                                                         lambda, mu, work_));
      case Method::kaps_rentrop:
        return counted<kaps_rentrop_table>(detail::backward_step<kaps_rentrop_table>(
            model_, system_, t, h, y, ynew_.data(), wq, lambda, mu, work_));
      default:
        return counted<rodas5p_table>(detail::backward_step<rodas5p_table>(model_, system_, t, h, y, ynew_.data(),
                                                                           wq, lambda, mu, work_));
    }
  }
  template <const auto& T>
  int counted(int info) {
    if constexpr (JacobianTransposeProduct<Model>) return info;
    for (std::size_t i = 1; i < std::decay_t<decltype(T)>::stages; ++i)
      if (!T.reuses_f[i]) ++stats_.stage_jacobians;
    return info;
  }

  const Model& model_;
  Method method_;
  std::size_t n_, p_, max_steps_;
  linalg::LinearSystem<double> system_;
  Solver<double> solver_;
  AdjointCheckpoints checkpoints_;
  std::vector<double> jac_, lu_;
  std::vector<int> piv_;
  std::vector<double> reals_, segment_, ynew_;
  detail::StepWork work_{};
  AdjointStats stats_;
  bool ran_ = false;
};

}  // namespace ode::sensitivity
