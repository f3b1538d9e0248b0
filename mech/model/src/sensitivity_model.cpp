/*
 * Supplies an integrator with the right-hand side and the derivative terms for several sensitivity
 * directions, each an initial concentration or a rate coefficient. A call to at fixes the time and
 * state and updates the rates; rhs, tangent and correction then refer to that point. Coupling
 * slopes and curvatures are computed on first use and kept until the next at.
 */
#include "mech/sensitivity_model.hpp"

#include <algorithm>
#include <limits>

namespace mech {

SensitivityModel::SensitivityModel(const ParameterTerms& terms, TimedRates& rates,
                                   std::span<const std::uint32_t> evaluated, const RateContext& context,
                                   std::span<const double> fixed, const Environment* environment,
                                   std::span<const SensitivityDirection> directions)
    : terms_(terms), rates_(rates), evaluated_(evaluated), context_(context), fixed_(fixed),
      environment_(environment), directions_(directions), slope_(terms.coupling_count()),
      curvature_(terms.coupling_count()) {}

// The vectors lie one after another, size() values each. An initial direction starts at y0 itself,
// not 1, so it measures a relative change: with size 3, d = 1 and index 2, s[5] = y0[2].
void SensitivityModel::initial_sensitivities(std::span<const double> y0, std::span<double> s) const {
  std::fill(s.begin(), s.end(), 0.0);
  for (std::size_t d = 0; d < directions_.size(); ++d)
    if (directions_[d].kind == SensitivityDirection::Kind::initial)
      s[d * size() + directions_[d].index] = y0[directions_[d].index];
}

bool SensitivityModel::at(double t, const double* y) {
  // Only the pointer is kept, so the state must stay valid and unchanged until the next call of
  // at.
  y_ = y;
  ok_ = rates_.at(t, std::span<const double>(y, size()));
  t_ = t;
  slopes_ready_ = curvature_ready_ = false;
  return ok_;
}

void SensitivityModel::prepare_slopes() {
  if (slopes_ready_ || terms_.coupling_count() == 0) return;
  // The slopes read the quantities at this state, as the rates did; only
  // the products need them, not the derivative.
  static const Environment defaults;
  // The context is kept as a member because correction reuses it for the curvatures.
  here_ = context_;
  here_.time = t_;
  rates_.compiled().quantities(here_, environment_ ? *environment_ : defaults, y_, quantities_);
  here_.quantities = quantities_;
  terms_.coupling_slopes(here_, evaluated_, fixed_, slope_);
  slopes_ready_ = true;
}

void SensitivityModel::rhs(double* f) const {
  const std::span<double> out(f, size());
  // A failed rate evaluation reaches the caller as NaN in every component.
  if (!ok_) return std::fill(out.begin(), out.end(), std::numeric_limits<double>::quiet_NaN());
  rates_.compiled().rhs(rates_.k(), std::span<const double>(y_, size()), out);
}

TermPoint SensitivityModel::point() const {
  return {rates_.k(), std::span<const double>(y_, size()), slope_, curvature_};
}

// Adds J * s, plus the direct effect of the coefficient for a rate direction, to what out already
// holds.
void SensitivityModel::tangent(std::size_t d, const double* s, double* out) {
  prepare_slopes();
  const TermPoint p = point();
  const std::span<double> o(out, size());
  terms_.jacobian_product(p, std::span<const double>(s, size()), o);
  if (directions_[d].kind == SensitivityDirection::Kind::rate) terms_.parameter_jacobian(p, directions_[d].index, o);
}

// Adds the derivative along k of what tangent computes with s held fixed: H[s, k], and for a rate
// direction the change of its parameter column.
void SensitivityModel::correction(std::size_t d, const double* s, const double* k, double* out) {
  // The curvatures only here, once a point: the Hessian is taken at each
  // step's start alone.
  prepare_slopes();
  if (!curvature_ready_ && terms_.coupling_count() > 0) terms_.coupling_curvatures(here_, evaluated_, fixed_, curvature_);
  curvature_ready_ = true;
  const TermPoint p = point();
  const std::span<double> o(out, size());
  const std::span<const double> kk(k, size());
  terms_.hessian_product(p, std::span<const double>(s, size()), kk, o);
  if (directions_[d].kind == SensitivityDirection::Kind::rate)
    terms_.parameter_jacobian_product(p, directions_[d].index, kk, o);
}

}  // namespace mech
