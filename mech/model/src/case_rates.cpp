/*
 * Evaluates one case's coefficients, reaction rates and derivative at a given time and state. The
 * constructor computes the constant coefficients once, in one copy with the fixed species' factors
 * and one without; each later call re-evaluates just the reactions that change. Rates and
 * derivative do so in the shared member array, so calls on one object must not overlap.
 */
#include "mech/case_rates.hpp"

#include <algorithm>
#include <cmath>

namespace mech {

CaseRates::CaseRates(const Compiled& compiled, double temperature, std::span<const RateOverride> overrides,
                     std::vector<double> fixed, const Environment& environment, std::vector<double> multipliers)
    : compiled_(compiled),
      environment_(environment),
      fixed_(std::move(fixed)),
      multipliers_(std::move(multipliers)),
      k_(compiled.reaction_count()),
      plain_k_(compiled.reaction_count()),
      context_{temperature, compiled.mechanism().cfactor()} {
  problem_ = compiled.rate_coefficients(temperature, overrides, plain_k_, environment);
  // On a problem the coefficients stay zero and no reaction is listed as changing.
  if (!problem_.empty()) return;
  k_ = plain_k_;
  if (!fixed_.empty()) compiled.apply_fixed(fixed_, k_);
  // After the fixed factors, in the runner's order (mech/runner.cpp).
  for (std::size_t r = 0; r < multipliers_.size(); ++r) {
    // With coefficient 2, fixed factor 3 and multiplier 0.5, the plain copy becomes 1 and the
    // other 3.
    plain_k_[r] *= multipliers_[r];
    k_[r] *= multipliers_[r];
  }
  // The rule the runner follows (Compiled::changing_reactions).
  compiled.changing_reactions(environment, overrides, timed_);
}

bool CaseRates::coefficients(double t, std::span<const double> y, std::span<double> k) {
  std::copy(plain_k_.begin(), plain_k_.end(), k.begin());
  if (timed_.empty()) return true;
  // The empty span leaves the fixed species' factors out, matching the plain copy.
  TimedRates timed(compiled_, k, timed_, context_, {}, &environment_, multipliers_);
  return timed.at(t, y);
}

bool CaseRates::rates(double t, std::span<const double> y, std::span<double> rate) {
  bool ok = true;
  if (!timed_.empty()) {
    TimedRates timed(compiled_, k_, timed_, context_, fixed_, &environment_, multipliers_);
    ok = timed.at(t, y);
  }
  const auto reactions = compiled_.mechanism().reactions();
  for (std::size_t r = 0; r < reactions.size(); ++r) {
    double v = k_[r];
    for (const Term& term : reactions[r].reactants) {
      const double c = y[term.species];
      // Whole orders as repeated factors, as the derivative takes them.
      if (term.coefficient == std::floor(term.coefficient) && term.coefficient <= Compiled::MAX_INT_ORDER)
        for (int i = 0; i < static_cast<int>(term.coefficient); ++i) v *= c;
      else
        v *= std::pow(c, term.coefficient);
    }
    rate[r] = v;
  }
  return ok;
}

bool CaseRates::derivative(double t, std::span<const double> y, std::span<double> dydt) {
  bool ok = true;
  if (!timed_.empty()) {
    TimedRates timed(compiled_, k_, timed_, context_, fixed_, &environment_, multipliers_);
    ok = timed.at(t, y);
  }
  // Filled even when a coefficient failed, so the caller must check the result.
  compiled_.rhs(k_, y, dydt);
  return ok;
}

}  // namespace mech
