// Forward sensitivities S = dy/dp of a Rosenbrock integration: the
// tangent-linear of every step, so that S is the exact derivative of the
// numerical solution by the parameters (KPP's rosenbrock_tlm does the same).
//
// A Rosenbrock method applied to the state together with its sensitivities,
// y' = f(t, y, p), S_d' = J S_d + df/dp_d, with that system's exact
// Jacobian, is a block lower-triangular system whose diagonal blocks are
// all d I - J: the sensitivities' stages are solved on the step's own
// factors, one solve per stage and direction, after the state's stages:
//   (d I - J) K_d,i = J(Y_i) S_d,i + df/dp_d(Y_i) + gamma_t_i h d/dt(J S_d + df/dp_d)
//                     + sum_j c_ij K_d,j / h + (H[S_d, K_i] + dJ/dp_d K_i)   at (t0, y0)
//   S_d,i = S_d + sum_j a_ij K_d,j,   S_d,new = S_d + sum_j b_j K_d,j.
// The last term is the derivative of the iteration matrix along the step:
// the Hessian product and dJ/dp, which the model gives in closed form.
// d/dt is a difference in t, as the state's df/dt.
//
// The Jacobian is formed afresh at every step, so that a W-method
// (ROS34PW2) runs here as the Rosenbrock method it is with the exact
// Jacobian, and the sensitivities keep the method's order. Steps land on
// the output times and on the stops, so that S needs no interpolation. The
// error test takes the state, and the sensitivities too when asked
// (ForwardSettings::sensitivities_in_error_test, off by default, as
// KPP's and CVODES' switch is).
//
// The model (Model below) is called at a point, then asked there:
//   bool at(double t, const double* y)        the point; false: f is not finite there
//   void rhs(double* f)                        f at the point
//   void jacobian(MatrixRef<double> J)         adds J at the point (J zeroed)
//   void tangent(size_t d, const double* s, double* out)      out += J s + df/dp_d
//   void correction(size_t d, const double* s, const double* k, double* out)
//                                              out += H[s, k] + (dJ/dp_d) k
// The integral of one component (ForwardSettings::integrand) is one more
// component q' = y_m of the same method: its row of the Jacobian is e_m
// and its column empty, so that its stages need no solve,
//   K_q,i = (Y_i,m + sum_j c_ij K_q,j / h + K_i,m) / d,
// and its sensitivities' likewise from theirs. It takes no part in the
// error test.
// Every array is sized on construction; integrate() allocates nothing.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "ode/linalg/linear_system.hpp"
#include "ode/solver.hpp"
#include "ode/solver/controller.hpp"
#include "ode/solver/error_norm.hpp"
#include "ode/solver/initial_step.hpp"
#include "ode/solver/iteration_shift.hpp"
#include "ode/solver/rosenbrock_kernel.hpp"

namespace ode::sensitivity {

struct ForwardSettings {
  double rtol = 1e-6;
  std::span<const double> atol;  // per component
  bool autonomous = true;        // f does not read t: no df/dt
  bool sensitivities_in_error_test = false;
  long max_steps = 1000000;
  double first_step = 0;          // 0: estimated
  std::span<const double> stops;  // times a step must end on, increasing
  // A component whose integral over the run is wanted, with its
  // sensitivities: ForwardRosenbrock::integral().
  std::optional<std::size_t> integrand;
};

struct ForwardResult {
  Status status = Status::success;
  double t = 0;  // the last time reached
  long steps = 0, rejected = 0;
  std::size_t outputs = 0;  // output times reached
};

template <const auto& T>
class ForwardRosenbrock {
  static constexpr std::size_t S = std::decay_t<decltype(T)>::stages;

 public:
  // n components, p directions, on a linear system of n (its storage bound here).
  ForwardRosenbrock(std::size_t n, std::size_t p, linalg::LinearSystem<double> system)
      : n_(n), p_(p), system_(std::move(system)), jac_(system_.jacobian_size()), lu_(system_.lu_size()),
        pivots_(system_.pivot_count()), y0_(n), f0_(n), ft_(n), ystage_(n), fstage_(n), k_(S * n), ynew_(n),
        err_(n), work_(n), fwork_(n), snew_(p * n), serr_(n), sstage_(n), ks_(p * S * n), gt_(p * n),
        integral_(1 + p), integral_new_(1 + p), kq_(S * (1 + p)) {
    system_.bind(jac_.data(), lu_.data(), pivots_.data());
  }

  // The integral of ForwardSettings::integrand from t0 to the last time
  // reached, then its derivative along each direction.
  std::span<const double> integral() const { return integral_; }

  // From (t0, y) with sensitivities S (p * n, direction by direction) to
  // each of times (increasing, after t0): on_output(k, t, y, S) at each;
  // it returns false to stop. y and S hold the last state reached.
  template <class Model, class Output>
  ForwardResult integrate(Model& model, const ForwardSettings& settings, double t0, std::span<double> y,
                          std::span<double> s, std::span<const double> times, Output&& on_output) {
    ForwardResult result;
    result.t = t0;
    std::fill(integral_.begin(), integral_.end(), 0.0);
    const detail::ErrorWeight<double> weight{settings.rtol, settings.atol.data(), 0.0};
    double t = t0;
    std::copy(y.begin(), y.end(), y0_.begin());
    if (!model.at(t, y0_.data())) return failed(result, Status::non_finite);
    model.rhs(f0_.data());
    const double end = times.empty() ? t0 : times.back();
    const auto rhs = [&](double ti, const double* yi, double* fi) {
      if (model.at(ti, yi)) return model.rhs(fi);
      std::fill(fi, fi + n_, std::numeric_limits<double>::quiet_NaN());
    };
    double h = settings.first_step > 0
                   ? settings.first_step
                   : detail::estimate_initial_step(rhs, t, y0_.data(), f0_.data(), n_, weight, T.order, 1.0,
                                                   end - t0, work_.data(), fwork_.data());
    detail::Controller control;
    control.exponent = 1.0 / (T.embedded_order + 1);
    bool rejected = false;
    std::size_t next = 0, next_stop = 0;
    const kernel::Attempt<double> w{y0_.data(), f0_.data(), ft_.data(), ystage_.data(),
                                    fstage_.data(), k_.data(), ynew_.data(), err_.data()};
    while (next < times.size()) {
      if (result.steps >= settings.max_steps) return failed(result, Status::too_many_steps);
      while (next_stop < settings.stops.size() && settings.stops[next_stop] <= t) ++next_stop;
      double target = times[next];
      if (next_stop < settings.stops.size()) target = std::min(target, settings.stops[next_stop]);
      const bool lands = t + STRETCH * h >= target;
      if (lands) h = target - t;
      if (h <= RESOLUTION * std::numeric_limits<double>::epsilon() * std::fabs(t))
        return failed(result, Status::step_too_small);
      const double t_new = lands ? target : t + h;
      // The Jacobian and df/dt at the step's start, the factors for h.
      if (!model.at(t, y0_.data())) return failed(result, Status::non_finite);
      system_.clear_jacobian();
      model.jacobian(MatrixRef<double>(system_.jacobian(), system_.entries(), &sink_));
      const double dt = settings.autonomous ? 0.0 : time_step(t, h);
      if (!settings.autonomous) time_derivative(model, t, dt, s);
      system_.build(kernel::iteration_shift(h, kernel::coeff<double>(T.gamma)));
      if (system_.factor() != 0 || system_.first_non_finite_row() >= 0) {
        h *= FAILURE_CUT;
        ++result.rejected;
        rejected = true;
        continue;
      }
      kernel::rosenbrock_attempt<double, T>(system_, rhs, t, h, n_, w);
      double err = detail::weighted_rms(n_, err_.data(), y0_.data(), ynew_.data(), weight);
      if (std::isfinite(err) && (err <= 1.0 || settings.sensitivities_in_error_test)) {
        const double serr = sensitivity_stages(model, t, h, s, weight);
        if (settings.sensitivities_in_error_test) err = std::fmax(err, serr);
        if (settings.integrand) integral_stages(*settings.integrand, h, s);
      }
      if (!std::isfinite(err) || err > 1.0) {
        h = std::isfinite(err) ? control.reject(h, err) : h * FAILURE_CUT;
        ++result.rejected;
        rejected = true;
        continue;
      }
      ++result.steps;
      const double h_next = control.accept(h, err, rejected);
      rejected = false;
      std::copy(ynew_.begin(), ynew_.end(), y0_.begin());
      std::copy(snew_.begin(), snew_.end(), s.begin());
      if (settings.integrand) std::copy(integral_new_.begin(), integral_new_.end(), integral_.begin());
      t = t_new;
      result.t = t;
      std::copy(y0_.begin(), y0_.end(), y.begin());
      if (!model.at(t, y0_.data())) return failed(result, Status::non_finite);
      model.rhs(f0_.data());
      if (lands && t == times[next]) {
        ++result.outputs;
        if (!on_output(next, t, std::span<const double>(y0_), std::span<const double>(s))) {
          result.status = Status::observer_stop;
          return result;
        }
        ++next;
      }
      h = h_next;
    }
    return result;
  }

 private:
  static constexpr double STRETCH = 1.01;     // a step this close to a landing lands
  static constexpr double FAILURE_CUT = 0.25;  // after a singular matrix or a non-finite state
  static constexpr double RESOLUTION = 4;      // ulps of t below which no step is taken

  ForwardResult& failed(ForwardResult& r, Status status) const {
    r.status = status;
    return r;
  }
  static double time_step(double t, double h) {
    return std::sqrt(std::numeric_limits<double>::epsilon()) * std::fmax(std::fabs(t), std::fabs(h));
  }
  // df/dt and d/dt (J S_d + df/dp_d) at (t, y0) by a forward difference;
  // the model is left at (t, y0).
  template <class Model>
  void time_derivative(Model& model, double t, double dt, std::span<const double> s) {
    const double ahead = t + dt, step = ahead - t;
    model.at(ahead, y0_.data());
    model.rhs(ft_.data());
    std::fill(gt_.begin(), gt_.end(), 0.0);
    for (std::size_t d = 0; d < p_; ++d) model.tangent(d, s.data() + d * n_, gt_.data() + d * n_);
    model.at(t, y0_.data());
    for (std::size_t i = 0; i < n_; ++i) ft_[i] = (ft_[i] - f0_[i]) / step;
    for (std::size_t d = 0; d < p_; ++d) {
      std::fill(serr_.begin(), serr_.end(), 0.0);
      model.tangent(d, s.data() + d * n_, serr_.data());
      double* g = gt_.data() + d * n_;
      for (std::size_t i = 0; i < n_; ++i) g[i] = (g[i] - serr_[i]) / step;
    }
  }

  // The sensitivities' stages on the factors of the state's step (k_
  // holds its stages), into snew_; the largest error norm of a direction.
  template <class Model>
  double sensitivity_stages(Model& model, double t, double h, std::span<const double> s,
                            const detail::ErrorWeight<double>& weight) {
    // The iteration matrix's derivative along each stage, at (t, y0).
    std::fill(ks_.begin(), ks_.end(), 0.0);
    model.at(t, y0_.data());
    for (std::size_t d = 0; d < p_; ++d)
      for (std::size_t i = 0; i < S; ++i) model.correction(d, s.data() + d * n_, k_.data() + i * n_, stage(d, i));
    for (std::size_t i = 0; i < S; ++i) {
      // The state at stage i, as the kernel formed it.
      for (std::size_t m = 0; m < n_; ++m) {
        double v = y0_[m];
        for (std::size_t j = 0; j < i; ++j)
          if (T.keeps_zero_terms || T.a[i][j] != 0.0) v = v + kernel::coeff<double>(T.a[i][j]) * k_[j * n_ + m];
        ystage_[m] = v;
      }
      model.at(t + kernel::coeff<double>(T.alpha[i]) * h, ystage_.data());
      const double gh = kernel::coeff<double>(T.gamma_t[i]) * h;
      for (std::size_t d = 0; d < p_; ++d) {
        const double* sd = s.data() + d * n_;
        for (std::size_t m = 0; m < n_; ++m) {
          double v = sd[m];
          for (std::size_t j = 0; j < i; ++j)
            if (T.a[i][j] != 0.0) v = v + kernel::coeff<double>(T.a[i][j]) * stage(d, j)[m];
          sstage_[m] = v;
        }
        double* ki = stage(d, i);
        model.tangent(d, sstage_.data(), ki);
        for (std::size_t m = 0; m < n_; ++m) {
          double v = ki[m];
          if (gh != 0.0 && !gt_.empty()) v += gh * gt_[d * n_ + m];
          double c = 0.0;
          for (std::size_t j = 0; j < i; ++j)
            if (T.c[i][j] != 0.0) c += kernel::coeff<double>(T.c[i][j]) * stage(d, j)[m];
          ki[m] = v + c / h;
        }
        system_.solve(ki);
      }
    }
    double worst = 0.0;
    for (std::size_t d = 0; d < p_; ++d) {
      const double* sd = s.data() + d * n_;
      double* out = snew_.data() + d * n_;
      for (std::size_t m = 0; m < n_; ++m) {
        double v = sd[m], e = 0.0;
        for (std::size_t j = 0; j < S; ++j) {
          if (T.b[j] != 0.0) v = v + kernel::coeff<double>(T.b[j]) * stage(d, j)[m];
          if (T.e[j] != 0.0) e = e + kernel::coeff<double>(T.e[j]) * stage(d, j)[m];
        }
        out[m] = v;
        serr_[m] = e;
      }
      worst = std::fmax(worst, detail::weighted_rms(n_, serr_.data(), sd, out, weight));
    }
    return worst;
  }
  double* stage(std::size_t d, std::size_t i) { return ks_.data() + (d * S + i) * n_; }

  // The integral's stages, of the state (v = 0) and of each direction
  // (v = 1 + d), from the stages of component m, into integral_new_.
  void integral_stages(std::size_t m, double h, std::span<const double> s) {
    const double shift = kernel::iteration_shift(h, kernel::coeff<double>(T.gamma));
    for (std::size_t v = 0; v <= p_; ++v) {
      const double start = v == 0 ? y0_[m] : s[(v - 1) * n_ + m];
      const auto k_of = [&](std::size_t j) { return v == 0 ? k_[j * n_ + m] : stage(v - 1, j)[m]; };
      double* kq = kq_.data() + v * S;
      double sum = integral_[v];
      for (std::size_t i = 0; i < S; ++i) {
        double state = start, c = 0.0;
        for (std::size_t j = 0; j < i; ++j) {
          if (T.a[i][j] != 0.0) state = state + kernel::coeff<double>(T.a[i][j]) * k_of(j);
          if (T.c[i][j] != 0.0) c += kernel::coeff<double>(T.c[i][j]) * kq[j];
        }
        kq[i] = (state + c / h + k_of(i)) / shift;
        if (T.b[i] != 0.0) sum = sum + kernel::coeff<double>(T.b[i]) * kq[i];
      }
      integral_new_[v] = sum;
    }
  }

  std::size_t n_, p_;
  double sink_ = 0;  // where J(i, j) outside the storage goes
  linalg::LinearSystem<double> system_;
  std::vector<double> jac_, lu_;
  std::vector<int> pivots_;
  std::vector<double> y0_, f0_, ft_, ystage_, fstage_, k_, ynew_, err_, work_, fwork_;
  std::vector<double> snew_, serr_, sstage_, ks_, gt_;
  std::vector<double> integral_, integral_new_, kq_;
};

}  // namespace ode::sensitivity
