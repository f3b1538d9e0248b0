// The Rosenbrock family as a step: one object for every table
// (rodas5p_table.hpp, rodas4_table.hpp, kaps_rentrop_table.hpp), running the
// kernel of rosenbrock_kernel.hpp on the linear system the driver has set up.
#pragma once

#include <cstddef>
#include <type_traits>

#include "ode/solver/rosenbrock_kernel.hpp"
#include "ode/solver/step.hpp"

namespace ode::detail {

template <class Real, const auto& T>
class RosenbrockStep final : public Step<Real> {
  using Table = std::decay_t<decltype(T)>;

 public:
  constexpr RosenbrockStep()
      : Step<Real>({T.order, T.embedded_order, Table::dense_terms, true,
                    kernel::coeff<Real>(T.gamma), T.tolerates_old_jacobian}) {}

  void attempt(const linalg::LinearSystem<Real>& system, CountedRhs<Real>& rhs, Real t, Real h,
               const StepBuffers<Real>& b) const override {
    const kernel::Attempt<Real> w{b.y, b.f, b.ft, b.ystage, b.fstage, b.k, b.ynew, b.err};
    fixed_size<1>(system, rhs, t, h, b.n, w);
  }
  void attempt_refined(const RefinedSolve<Real>& solve, CountedRhs<Real>& rhs, Real t, Real h,
                       const StepBuffers<Real>& b) const override {
    const kernel::Attempt<Real> w{b.y, b.f, b.ft, b.ystage, b.fstage, b.k, b.ynew, b.err};
    fixed_size<1>(solve, rhs, t, h, b.n, w);
  }
  // Small systems run with their size a compile-time constant, where the
  // loops over the components cost more than their arithmetic.
  template <std::size_t N, class Linear>
  static void fixed_size(const Linear& system, CountedRhs<Real>& rhs, Real t,
                         Real h, std::size_t n, const kernel::Attempt<Real>& w) {
    if constexpr (N <= FIXED_SIZES) {
      if (n == N)
        return kernel::rosenbrock_attempt<Real, T>(system, rhs, t, h,
                                                   std::integral_constant<std::size_t, N>{}, w);
      return fixed_size<N + 1, Linear>(system, rhs, t, h, n, w);
    } else {
      return kernel::rosenbrock_attempt<Real, T>(system, rhs, t, h, n, w);
    }
  }
  static constexpr std::size_t FIXED_SIZES = 8;

  void form_dense_terms(Real, const StepBuffers<Real>& b) const override {
    kernel::rosenbrock_dense_terms<Real, T>(b.n, b.k, b.terms);
  }
};

}  // namespace ode::detail
