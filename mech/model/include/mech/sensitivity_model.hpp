// A mechanism as the model of forward sensitivities
// (ode/sensitivity/forward_rosenbrock.hpp): its derivative and Jacobian
// through the case's rate coefficients (TimedRates: those of time and of
// the state evaluated at each point), and along each direction of the
// parameters the terms of mech/parameter_terms.hpp.
//
// A direction is a rate multiplier (df/dp = nu_j rate_j, S(t0) = 0) or an
// initial value (df/dp = 0, S(t0) = y0_i e_i, so that S is dy/d ln y0_i):
// either way S / y is the normalized sensitivity d ln y / d ln p.
// The temperature is not a direction: the rate expressions give their
// derivative by the state's quantities, not by TEMP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mech/parameter_terms.hpp"
#include "mech/timed_rates.hpp"
#include "ode/solver.hpp"

namespace mech {

struct SensitivityDirection {
  enum class Kind { rate, initial };
  Kind kind = Kind::rate;
  std::size_t index = 0;  // the reaction, or the variable species
};

class SensitivityModel {
 public:
  // Every argument must outlive the model. evaluated, context, fixed and
  // environment: as the case's TimedRates was made with.
  SensitivityModel(const ParameterTerms& terms, TimedRates& rates, std::span<const std::uint32_t> evaluated,
                   const RateContext& context, std::span<const double> fixed, const Environment* environment,
                   std::span<const SensitivityDirection> directions);

  std::size_t size() const { return terms_.species_count(); }
  std::size_t directions() const { return directions_.size(); }
  // S(t0) into s (directions() * size()) from y0.
  void initial_sensitivities(std::span<const double> y0, std::span<double> s) const;

  bool at(double t, const double* y);
  void rhs(double* f) const;
  void jacobian(ode::MatrixRef<double> J) { rates_.jacobian(std::span<const double>(y_, size()), J); }
  void tangent(std::size_t d, const double* s, double* out);
  void correction(std::size_t d, const double* s, const double* k, double* out);

 private:
  TermPoint point() const;
  // The couplings' slopes at the point, once.
  void prepare_slopes();

  const ParameterTerms& terms_;
  TimedRates& rates_;
  std::span<const std::uint32_t> evaluated_;
  RateContext context_;
  std::span<const double> fixed_;
  const Environment* environment_;
  std::span<const SensitivityDirection> directions_;
  const double* y_ = nullptr;
  bool ok_ = true;
  double t_ = 0;
  bool slopes_ready_ = false;     // slope_ of this point
  bool curvature_ready_ = false;  // curvature_ of this point
  RateContext here_;               // the point's, with its quantities
  std::vector<double> slope_, curvature_;
  double quantities_[MAX_QUANTITIES] = {};
};

}  // namespace mech
