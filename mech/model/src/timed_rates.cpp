/*
 * Keeps the rate coefficients current for a time and state, recomputing only what changed.
 * Time-dependent parts are cached by the last time; state-dependent ones are redone on each call.
 */
#include "mech/timed_rates.hpp"


namespace mech {

void TimedRates::set_time(double t, std::span<const double> y) {
  context_.time = t;
  static const Environment defaults;
  compiled_->quantities(context_, environment_ ? *environment_ : defaults, y.empty() ? nullptr : y.data(),
                        quantities_);
  context_.quantities = quantities_;
}

bool TimedRates::good(long bad, double t) {
  // Of several failures the one with the earliest time is kept, whatever order the solver tries
  // times in.
  if (bad >= 0 && (!failure_.happened || t < failure_.time)) {
    const std::uint32_t r = reactions_[static_cast<std::size_t>(bad)];
    failure_ = {true, r, t, k_[r]};
  }
  return bad < 0;
}

// Must cover just the part that was recomputed: coefficients left alone already carry their
// multiplier and would get it twice.
void TimedRates::scale(Compiled::Part part) {
  if (multipliers_.empty()) return;
  for (const std::uint32_t r : reactions_)
    if (part == Compiled::Part::all || compiled_->is_state_dependent(r) == (part == Compiled::Part::of_state))
      k_[r] *= multipliers_[r];
}

bool TimedRates::at(double t, std::span<const double> y) {
  using Part = Compiled::Part;
  if (t != last_time_) {
    set_time(t, y);
    const Part part = state_ ? Part::of_time : Part::all;
    last_ok_ = good(compiled_->update_rates(context_, reactions_, fixed_, k_, part), t);
    scale(part);
    last_time_ = t;
  } else if (state_) {
    compiled_->file_quantities(context_, y.empty() ? nullptr : y.data(), quantities_);
  }
  if (!state_) return last_ok_;
  const bool state_ok = good(compiled_->update_rates(context_, reactions_, fixed_, k_, Part::of_state), t);
  scale(Part::of_state);
  return last_ok_ && state_ok;
}

void TimedRates::locate_failure(double good, double bad) {
  // Bisection on the rates alone: they are functions of t, not of the
  // state, so no step of the solver is needed to find where one fails.
  for (int i = 0; i < 200; ++i) {
    const double mid = good + (bad - good) / 2;
    // Stops once no double lies between the two ends.
    if (mid == good || mid == bad) break;
    set_time(mid);
    if (compiled_->update_rates(context_, reactions_, fixed_, k_) < 0)
      good = mid;
    else
      bad = mid;
  }
  set_time(bad);
  const long first = compiled_->update_rates(context_, reactions_, fixed_, k_);
  // NaN differs from every time, so the next at recomputes everything; k_ here belongs to bad and
  // has no multipliers applied.
  last_time_ = std::numeric_limits<double>::quiet_NaN();
  if (first < 0) return;
  const std::uint32_t r = reactions_[static_cast<std::size_t>(first)];
  failure_ = {true, r, bad, k_[r]};
}

}  // namespace mech
