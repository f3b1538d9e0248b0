// The mechanism as a model for the solver (ode/solver.hpp): callables that
// bind a Compiled mechanism, or the model over it (mech/model.hpp), and one
// case's rate coefficients.
//
//   std::vector<double> k(compiled.reaction_count());
//   compiled.rate_coefficients(temperature, overrides, k);
//   ode::Problem problem{mech::Rhs{&compiled, k}, mech::Jacobian{&compiled, k}};
//
// Both only read the Compiled (or the model) and k, which must outlive
// them; many may share one Compiled across threads. These do not depend on
// t: for a mechanism whose rates change with time, TimedRhs and
// TimedJacobian evaluate those rates at each t through one TimedRates, and
// the problem is not autonomous.
#pragma once

#include <limits>
#include <span>

#include "mech/compiled.hpp"
#include "mech/model.hpp"
#include "mech/timed_rates.hpp"

namespace mech {

struct Rhs {
  const Compiled* compiled;
  std::span<const double> k;
  void operator()(double, std::span<const double> y, std::span<double> dydt) const {
    compiled->rhs(k, y, dydt);
  }
};

struct Jacobian {
  const Compiled* compiled;
  std::span<const double> k;
  template <class Matrix>
  void operator()(double, std::span<const double> y, Matrix J) const {
    compiled->jacobian(k, y, J);
  }
};

// The same through a model, whose Jacobian is written at the offsets of the
// storage it was told (MechanismModel::use_storage).
struct ModelRhs {
  const MechanismModel* model;
  std::span<const double> k;
  void operator()(double, std::span<const double> y, std::span<double> dydt) const { model->rhs(k, y, dydt); }
};

struct ModelJacobian {
  const MechanismModel* model;
  std::span<const double> k;
  void operator()(double, std::span<const double> y, ode::MatrixRef<double> J) const { model->jacobian(k, y, J); }
};

// A rate that fails at t makes the derivative NaN there (and the Jacobian
// non-finite), so that the solver does not step across it.
struct TimedRhs {
  TimedRates* rates;
  const MechanismModel* model;
  void operator()(double t, std::span<const double> y, std::span<double> dydt) const {
    if (rates->at(t, y)) return model->rhs(rates->k(), y, dydt);
    for (double& v : dydt) v = std::numeric_limits<double>::quiet_NaN();
  }
};

// The Jacobian through the rates, which add the coupling of the state's
// quantities (RO2) where the exact Jacobian is asked for.
struct TimedJacobian {
  TimedRates* rates;
  template <class Matrix>
  void operator()(double t, std::span<const double> y, Matrix J) const {
    if (rates->at(t, y)) return rates->jacobian(y, J);
    J(0, 0) = std::numeric_limits<double>::quiet_NaN();
  }
};

}  // namespace mech
