// Cash-Karp 5(4) as a step (cash_karp_attempt.hpp): explicit, so it never
// touches the linear system; its continuous extension is the cubic Hermite
// one on both ends of the step.
#pragma once

#include "ode/solver/cash_karp_attempt.hpp"
#include "ode/solver/step.hpp"

namespace ode::detail {

template <class Real>
class CashKarpStep final : public Step<Real> {
 public:
  constexpr CashKarpStep() : Step<Real>({5, 4, 2, false}) {}

  void attempt(const linalg::LinearSystem<Real>&, CountedRhs<Real>& rhs, Real t, Real h,
               const StepBuffers<Real>& b) const override {
    kernel::cash_karp_attempt<Real>(rhs, t, h, b.n, b.y, b.f, b.ystage, b.k, b.ynew, b.err);
  }
  void attempt_refined(const RefinedSolve<Real>&, CountedRhs<Real>& rhs, Real t, Real h,
                       const StepBuffers<Real>& b) const override {
    kernel::cash_karp_attempt<Real>(rhs, t, h, b.n, b.y, b.f, b.ystage, b.k, b.ynew, b.err);
  }
  void form_dense_terms(Real h, const StepBuffers<Real>& b) const override {
    kernel::cash_karp_dense_terms<Real>(b.n, h, b.y, b.f, b.ynew, b.fnew, b.terms);
  }
};

}  // namespace ode::detail
