// The rate coefficients of one case as functions of time, for a mechanism
// whose rates use TIME or SUN: the constant ones are computed once (by
// Compiled::rate_coefficients), the ones that change with time are
// evaluated again at every time the solver asks for, so that the model the
// solver integrates is continuous in t, not frozen between output times.
//
// The derivative and the Jacobian share one coefficient array; the last
// time it was filled for is remembered, so that the Jacobian (and the
// difference of the derivative that gives df/dt) at the time of the
// derivative just taken evaluates no coefficient of time again. The
// coefficients of the state (RO2) are evaluated at every call, and only
// they, with the file's quantities at the state; the environment's
// quantities are those of the time. A rate that comes out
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
  // multipliers: one factor per reaction on each coefficient evaluated
  // (MechanismModel::scale_rates), or empty for none.
  TimedRates(const Compiled& compiled, std::span<double> k, std::span<const std::uint32_t> reactions,
             const RateContext& context, std::span<const double> fixed,
             const Environment* environment = nullptr, std::span<const double> multipliers = {})
      : compiled_(&compiled), k_(k), reactions_(reactions), context_(context), fixed_(fixed),
        environment_(environment), multipliers_(multipliers) {
    for (const std::uint32_t r : reactions) state_ = state_ || compiled.is_state_dependent(r);
  }

  // The coefficients at time t (and state y, for the coefficients of the
  // state: then evaluated at every call); false when one of them is
  // negative or not finite there (then recorded in failure()).
  bool at(double t, std::span<const double> y = {});

  // Adds df/dy into J (zeroed) at the (t, y) of the last at(): the mass
  // action at the coefficients, and their derivative by the state: into
  // J's entries (Compiled::add_state_coupling) when J's storage holds its
  // places, else as J's low-rank part (Compiled::coupling_rows and
  // coupling_columns) when J has one of coupling_rank() terms. The
  // storage is told apart once per storage a run writes to, by its address.
  template <class Matrix>
  void jacobian(std::span<const double> y, Matrix&& J) {
    Compiled::JacobianStorage storage;
    if constexpr (requires { J.data(); }) {
      if (static_cast<const void*>(J.data()) != checked_storage_) {
        checked_storage_ = J.data();
        checked_ = compiled_->storage_of(J);
      }
      storage = checked_;
    }
    compiled_->jacobian(k_, y, J, storage.layout);
    if (state_ && storage.holds_coupling)
      compiled_->add_state_coupling(context_, reactions_, fixed_, y, J, storage.layout, multipliers_);
    if constexpr (requires { J.low_rank_columns(); }) {
      if (!storage.holds_coupling && J.low_rank() != 0 && J.low_rank() == compiled_->coupling_rank()) {
        compiled_->coupling_rows(J.low_rank_rows());
        coupling_columns(y, J.low_rank_columns());
      }
    }
  }

  // The columns u_t of the coupling's low-rank terms at the (t, y) of the
  // last at() (Compiled::coupling_columns); all zero when no reaction here
  // is of the state.
  void coupling_columns(std::span<const double> y, double* columns) const {
    if (state_) return compiled_->coupling_columns(context_, reactions_, fixed_, y, columns, multipliers_);
    for (std::size_t i = 0; i < compiled_->coupling_rank() * compiled_->species_count(); ++i) columns[i] = 0;
  }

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
  std::span<const double> multipliers_;
  bool state_ = false;  // some of the reactions are of the state
  double quantities_[MAX_QUANTITIES];
  // Sets context_ to time t with the quantities there (y: the state, or empty).
  void set_time(double t, std::span<const double> y = {});
  // The multipliers on the coefficients of `part` just evaluated.
  void scale(Compiled::Part part);
  // Records a failure at t of reactions_[bad] (bad >= 0); whether none.
  bool good(long bad, double t);
  double last_time_ = std::numeric_limits<double>::quiet_NaN();
  bool last_ok_ = true;  // the coefficients of time at last_time_
  const void* checked_storage_ = nullptr;  // the storage checked_ is of
  Compiled::JacobianStorage checked_;
  Failure failure_;
};

}  // namespace mech
