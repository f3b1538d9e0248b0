// StepView: one accepted step as an observer sees it, with the method's
// continuous extension over the step.
#pragma once

#include <cstddef>
#include <span>

namespace ode {

template <class Real>
class StepView {
 public:
  StepView(Real t_start, Real t_end, std::size_t n, const Real* y_start, const Real* y_end,
           const Real* terms, std::size_t dense_terms)
      : t0_(t_start), t1_(t_end), n_(n), y0_(y_start), y1_(y_end), terms_(terms),
        dense_terms_(dense_terms) {}

  Real t_start() const { return t0_; }
  Real t() const { return t1_; }
  Real step() const { return t1_ - t0_; }
  std::span<const Real> state() const { return {y1_, n_}; }
  std::span<const Real> state_at_start() const { return {y0_, n_}; }
  // The continuous extension's own terms w_1 .. w_k (k = dense_terms(), n
  // values each, term by term): with both ends, all a copy of the step
  // needs to give state_at() again after the step (a dense solution).
  std::size_t dense_terms() const { return dense_terms_; }
  std::span<const Real> terms() const { return {terms_, dense_terms_ * n_}; }

  // The continuous extension at t (inside the step) into out (size n):
  //   (1 - s) y0 + s (y1 + (1 - s) (w_1 + s (w_2 + ...))),  s = (t - t_start) / step.
  void state_at(Real t, std::span<Real> out) const {
    const double s = (static_cast<double>(t) - t0_) / (static_cast<double>(t1_) - t0_);
    for (std::size_t m = 0; m < n_; ++m) out[m] = value(s, m);
  }
  Real value(double s, std::size_t m) const {
    double inner = terms_[(dense_terms_ - 1) * n_ + m];
    for (std::size_t r = dense_terms_ - 1; r-- > 0;) inner = terms_[r * n_ + m] + s * inner;
    // A component the step left unchanged (no net change, a species held
    // constant by its reactions) is that value throughout: the blend below
    // would round it by an ulp or two between the ends.
    if (inner == 0 && y0_[m] == y1_[m]) return y0_[m];
    const double rest = 1.0 - s;
    return static_cast<Real>(rest * y0_[m] + s * (y1_[m] + rest * inner));
  }

 private:
  Real t0_, t1_;
  std::size_t n_;
  const Real* y0_;
  const Real* y1_;
  const Real* terms_;
  std::size_t dense_terms_;
};

}  // namespace ode
