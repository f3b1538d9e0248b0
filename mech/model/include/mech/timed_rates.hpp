// The rate coefficients of one case as functions of time, for a mechanism
// whose rates use TIME or SUN: the constant ones are computed once (by
// Compiled::rate_coefficients), the ones that change with time are
// evaluated again at every time the solver asks for, so that the model the
// solver integrates is continuous in t, not frozen between output times.
//
// The derivative and the Jacobian share one coefficient array; the last
// time it was filled for is remembered, so that the Jacobian at the time
// of the derivative just taken costs nothing more. A rate that comes out
// negative or not finite is remembered as the failure (the earliest time
// seen) and makes the model non-finite, which the solver refuses.
//
// One TimedRates belongs to one runner: at() writes its coefficients.
// Allocation-free.
#pragma once

#include <cstdint>
#include <limits>
#include <span>

#include "mech/compiled.hpp"

namespace mech {

class TimedRates {
 public:
  struct Failure {
    bool happened = false;
    std::uint32_t reaction = 0;
    double time = 0;
    double value = 0;
  };

  // k holds the case's coefficients (constant ones final, fixed species
  // applied); reactions are the ones to evaluate as time goes; context
  // gives TEMP and CFACTOR; fixed the fixed species' concentrations.
  // environment: the run's quantities (recomputed at each time).
  TimedRates(const Compiled& compiled, std::span<double> k, std::span<const std::uint32_t> reactions,
             const RateContext& context, std::span<const double> fixed,
             const Environment* environment = nullptr)
      : compiled_(&compiled), k_(k), reactions_(reactions), context_(context), fixed_(fixed),
        environment_(environment) {
    for (const std::uint32_t r : reactions) state_ = state_ || compiled.is_state_dependent(r);
  }

  // The coefficients at time t (and state y, for the coefficients of the
  // state: then evaluated at every call); false when one of them is
  // negative or not finite there (then recorded in failure()).
  bool at(double t, std::span<const double> y = {});

  const Compiled& compiled() const { return *compiled_; }
  std::span<const double> k() const { return k_; }
  const Failure& failure() const { return failure_; }

  // The first time in [good, bad] at which a rate fails, to the resolution
  // of t, given that none fails at `good` and one does at `bad`; the
  // failure is then the one found there.
  void locate_failure(double good, double bad);

 private:
  const Compiled* compiled_;
  std::span<double> k_;
  std::span<const std::uint32_t> reactions_;
  RateContext context_;
  std::span<const double> fixed_;
  const Environment* environment_;
  bool state_ = false;  // some of the reactions are of the state
  double quantities_[MAX_QUANTITIES];
  // Sets context_ to time t with the quantities there (y: the state, or empty).
  void set_time(double t, std::span<const double> y = {});
  double last_time_ = std::numeric_limits<double>::quiet_NaN();
  bool last_ok_ = true;
  Failure failure_;
};

}  // namespace mech
