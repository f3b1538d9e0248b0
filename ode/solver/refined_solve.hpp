// The solves of a step with one pass of iterative refinement: x from the
// factors, the residual r = b - (d I - J) x formed in long double from the
// kept J, and x + (the factors' solution of r). The factors' rounding
// leaves a solve's error near cond(d I - J) units of roundoff of x; the
// pass takes it down to about one, which is what a tolerance below that
// error needs (on E5 the stage solves break y2 - y3 - y4 = 0 by some 1e-12
// of y2, and the embedded solution carries the same error, so the estimate
// never sees it). It costs a residual and a second solve per solve, so the
// driver turns it on only when a probe shows the plain solves fall short of
// the tolerance (Driver::judge_probe, the limits in tuning.hpp).
//
// d is the shift the factors were made for (a W-method may solve with an
// earlier one): the pass converges to the factorised system's solution.
#pragma once

#include <cstddef>

#include "ode/linalg/linear_system.hpp"

namespace ode::detail {

template <class Real>
class RefinedSolve {
 public:
  // copy, correction, probed: n Reals each; sums: n long doubles.
  RefinedSolve(const linalg::LinearSystem<Real>& system, std::size_t n, Real* copy, Real* correction,
               Real* probed, long double* sums)
      : system_(system), n_(n), copy_(copy), correction_(correction), probed_(probed), sums_(sums) {}

  // The solves of the next attempt, for factors of shift d: every one
  // refined, or every one plain; with probe, the first one's remaining error
  // (the correction its result would get) formed into probed() as well, its
  // result left as it was: a probed plain attempt has the bits of a plain one.
  void arm(double d, bool refine, bool probe) {
    d_ = d;
    refine_ = refine;
    probe_pending_ = probe;
  }

  // b in, the solution out.
  void solve(Real* b) const {
    const bool probe = probe_pending_;
    probe_pending_ = false;
    if (!refine_ && !probe) return system_.solve(b);
    for (std::size_t i = 0; i < n_; ++i) copy_[i] = b[i];
    system_.solve(b);
    if (refine_) {
      correction_of(b, correction_);
      for (std::size_t i = 0; i < n_; ++i) b[i] = static_cast<Real>(b[i] + correction_[i]);
    }
    if (probe) correction_of(b, probed_);
  }

  // The correction of the probed solve's result.
  const Real* probed() const { return probed_; }

 private:
  // into = the factors' solution of the residual copy - (d I - J) x.
  void correction_of(const Real* x, Real* into) const {
    residual(x, into);
    system_.solve(into);
  }
  // copy - d x + J x, summed in long double over the entries J stores.
  void residual(const Real* x, Real* into) const {
    const long double d = d_;
    for (std::size_t i = 0; i < n_; ++i)
      sums_[i] = static_cast<long double>(copy_[i]) - d * static_cast<long double>(x[i]);
    const linalg::EntryMap map = system_.entries();
    const Real* jac = system_.jacobian();
    const std::size_t ld = map.leading_dimension();
    if (map.column_major(ld)) {
      for (std::size_t j = 0; j < n_; ++j) {
        const long double xj = x[j];
        const Real* column = jac + j * ld;
        for (std::size_t i = 0; i < n_; ++i) sums_[i] += static_cast<long double>(column[i]) * xj;
      }
    } else {
      // A band holds every row from first_row to last_row; a pattern only some.
      const bool every_row = map.banded();
      for (std::size_t j = 0; j < n_; ++j) {
        const long double xj = x[j];
        const std::size_t last = map.last_row(j);
        for (std::size_t i = map.first_row(j); i <= last; ++i)
          if (every_row || map.holds(i, j)) sums_[i] += static_cast<long double>(jac[map.offset(i, j)]) * xj;
      }
    }
    // J's low-rank part U V^T (a band or sparse J0 with the coupling of a
    // few sums of components beside it): the factors solve with it, so the
    // residual must hold it too, or refinement would pull x towards the
    // solution of d I - J0.
    const std::size_t rank = map.low_rank();
    const Real* u = jac + map.low_rank_columns();
    const Real* v = jac + map.low_rank_rows();
    for (std::size_t q = 0; q < rank; ++q) {
      long double vx = 0;
      for (std::size_t j = 0; j < n_; ++j) vx += static_cast<long double>(v[q * n_ + j]) * x[j];
      for (std::size_t i = 0; i < n_; ++i) sums_[i] += static_cast<long double>(u[q * n_ + i]) * vx;
    }
    for (std::size_t i = 0; i < n_; ++i) into[i] = static_cast<Real>(sums_[i]);
  }

  const linalg::LinearSystem<Real>& system_;
  std::size_t n_;
  Real* copy_;
  Real* correction_;
  Real* probed_;
  long double* sums_;
  double d_ = 0;
  bool refine_ = false;
  mutable bool probe_pending_ = false;
};

}  // namespace ode::detail
