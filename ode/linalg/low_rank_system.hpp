// A linear system whose Jacobian is J = J0 + U V^T: J0 in a base system's
// storage (sparse or band, with J0's own pattern or band), U and V, n-by-p,
// after it (EntryMap::with_low_rank). The iteration matrix
//   d*I - J = (d*I - J0) - U V^T
// is solved with the base's factors of d*I - J0 and the Sherman-Morrison-
// Woodbury correction (low_rank_update.hpp): a model whose Jacobian couples
// every row to a few sums of components (a rate coefficient of the sum of
// the peroxy radicals) keeps the base's fill-free factors, and pays p more
// solves a factorisation and p dot products and axpys a solve, instead of
// whole columns in the pattern and their fill.
//
// The storage is the owner's, handed over by bind(): J0's, then U and V;
// the base's factors, then Z, C and the correction's numbers; the base's
// pivots, then C's. Nothing here allocates.
#pragma once

#include <cstddef>
#include <utility>

#include "ode/linalg/entry_map.hpp"
#include "ode/linalg/low_rank_update.hpp"

namespace ode::linalg {

template <class Real, class Base>
class LowRankSystem {
 public:
  LowRankSystem(Base base, std::size_t rank)
      : base_(std::move(base)), terms_(base_.entries().size(), rank) {}

  std::size_t rank() const { return terms_.rank(); }
  std::size_t jacobian_size() const { return base_.jacobian_size() + 2 * terms_.term_size(); }
  std::size_t lu_size() const { return base_.lu_size() + terms_.work_size(); }
  std::size_t pivot_count() const { return base_.pivot_count() + terms_.pivot_count(); }
  void bind(Real* jac, Real* lu, int* piv) {
    base_.bind(jac, lu, piv);
    Real* u = jac + base_.jacobian_size();
    terms_.bind(u, u + terms_.term_size(), lu + base_.lu_size(), piv ? piv + base_.pivot_count() : nullptr);
  }

  EntryMap entries() const { return base_.entries().with_low_rank(terms_.rank()); }
  Real* jacobian() const { return base_.jacobian(); }
  const Base& base() const { return base_; }

  // d*I - J0; U and V are read by factor().
  void build(double d) const { base_.build(d); }
  // 0, the base's code when d*I - J0 is singular, or n + k + 1 when the
  // capacitance matrix's pivot k is zero (d*I - J singular, or d*I - J0's
  // factors too poor to tell).
  int factor() const {
    if (const int info = base_.factor()) return info;
    const int info = terms_.prepare([this](Real* x) { base_.solve(x); });
    return info ? static_cast<int>(terms_.order()) + info : 0;
  }
  void solve(Real* b) const {
    base_.solve(b);
    terms_.correct(b);
  }

 private:
  Base base_;
  LowRankTerms<Real> terms_;
};

}  // namespace ode::linalg
