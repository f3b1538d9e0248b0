// The matrix setup of the implicit methods (the shape of CVODE's
// cvLsSetup): before each attempt it says whether the Jacobian is due, then
// either builds d*I - J from the kept Jacobian for the attempt's shift d and
// factorises it, or hands the kept factors over again. J lives in the linear
// system's Jacobian storage, the iteration matrix and its factors in their
// own (ode/linalg/linear_system.hpp), so building never touches the kept J.
// Each factorisation is counted here, where it is made; each Jacobian where
// the model is called (model_calls.hpp).
//
// A method that needs the exact Jacobian gets a fresh one at every new point
// and factors for exactly its shift, as it always had. A method whose order
// holds with any matrix in place of J (StepTraits::tolerates_old_jacobian)
// keeps J over up to MAX_JACOBIAN_AGE accepted steps and the factors while
// the shift stays within SHIFT_RATIO_LIMIT of the factorised one: the
// matrix it then solves with is d_old*I - J = d*I - (J + (d - d_old) I), a
// matrix near J. A rejected step of such a method, or a singular matrix,
// gets a fresh Jacobian when its own was old, and fresh factors either way.
#pragma once

#include <cmath>

#include "ode/linalg/linear_system.hpp"
#include "ode/solver.hpp"
#include "ode/solver/tuning.hpp"

namespace ode::detail {

template <class Real>
class MatrixSetup {
 public:
  MatrixSetup(const linalg::LinearSystem<Real>& system, bool tolerates_old_jacobian, Stats& stats)
      : system_(system), tolerates_old_(tolerates_old_jacobian), stats_(stats) {}

  // The attempt at the current point needs the Jacobian formed there.
  bool jacobian_due() const {
    if (!have_jacobian_) return true;
    if (tolerates_old_) return age_ >= MAX_JACOBIAN_AGE;
    return !jacobian_here_;
  }
  // The caller has formed J (and df/dt) at the current point.
  void jacobian_formed() {
    have_jacobian_ = true;
    jacobian_here_ = true;
    age_ = 0;
    have_factors_ = false;
  }

  // The system factorised for shift d (or kept factors that serve it);
  // returns 0, or the factoriser's code when d*I - J is singular.
  int prepare(double d) {
    if (factors_serve(d)) return 0;
    system_.build(d);
    ++stats_.lu_decompositions;
    if (const int info = system_.factor()) {
      // An old J may be what made the matrix singular.
      if (tolerates_old_ && !jacobian_here_) have_jacobian_ = false;
      have_factors_ = false;
      return info;
    }
    have_factors_ = true;
    factored_shift_ = d;
    return 0;
  }

  // The shift the factors in hand were made for.
  double factored_shift() const { return factored_shift_; }

  // The step has moved to a new point.
  void step_accepted() {
    jacobian_here_ = false;
    ++age_;
  }
  // The error test failed: an old matrix may have been the cause.
  void step_rejected() {
    if (!tolerates_old_) return;
    if (!jacobian_here_) have_jacobian_ = false;
    have_factors_ = false;
  }

 private:
  bool factors_serve(double d) const {
    if (!have_factors_) return false;
    if (d == factored_shift_) return true;
    return tolerates_old_ && std::fabs(d / factored_shift_ - 1.0) <= SHIFT_RATIO_LIMIT;
  }

  const linalg::LinearSystem<Real>& system_;
  const bool tolerates_old_;
  Stats& stats_;
  bool have_jacobian_ = false;  // J holds a Jacobian of this run
  bool jacobian_here_ = false;  // formed at the current point
  long age_ = 0;                // accepted steps since J was formed
  bool have_factors_ = false;   // the factors are of the J held now
  double factored_shift_ = 0;
};

}  // namespace ode::detail
