// The rate coefficients and the reaction rates of one case at any time and
// state, for looking into a run after it: what each reaction contributes to
// each species' production and loss (its budget) at the output rows.
//
// A case is what a run resolves before it integrates: the temperature, the
// coefficients given in place of the file's, the multipliers on them, the
// fixed species' values and the environment. The coefficients that change with time or with the state
// are evaluated again at each (t, y) as the run's own TimedRates does, so
// the rates here are those the solver saw at that time and state.
//
//   rate_r = k[r] * (fixed reactants' factors) * prod over reactants y[s]^a(r,s)
//   dy[i]/dt = sum over r of nu(i,r) * rate_r
//
// so that the rates times the net stoichiometry sum to the derivative, to
// rounding (the derivative sums the same terms in reaction order).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "mech/compiled.hpp"
#include "mech/environment.hpp"
#include "mech/timed_rates.hpp"

namespace mech {

class CaseRates {
 public:
  // fixed: one value per fixed species; multipliers: one factor per
  // reaction, or empty for none. problem() says what made the
  // coefficients impossible (an unknown tag, a bad temperature).
  CaseRates(const Compiled& compiled, double temperature, std::span<const RateOverride> overrides,
            std::vector<double> fixed, const Environment& environment, std::vector<double> multipliers = {});
  CaseRates(const CaseRates&) = delete;
  CaseRates& operator=(const CaseRates&) = delete;

  const std::string& problem() const { return problem_; }

  // Every reaction's coefficient at (t, y) as its expression gives it
  // times its multiplier, without the fixed reactants' factors; false when
  // one fails there.
  bool coefficients(double t, std::span<const double> y, std::span<double> k);
  // Every reaction's rate at (t, y), molecules cm-3 s-1 in the file's units.
  bool rates(double t, std::span<const double> y, std::span<double> rate);
  // dy/dt at (t, y), as the solver has it.
  bool derivative(double t, std::span<const double> y, std::span<double> dydt);

 private:
  const Compiled& compiled_;
  const Environment& environment_;
  std::vector<double> fixed_;
  std::vector<double> multipliers_;
  std::vector<double> k_, plain_k_;  // with and without the fixed factors
  std::vector<std::uint32_t> timed_;
  RateContext context_;
  std::string problem_;
};

}  // namespace mech
