// A linear system A = A0 - U V^T solved with the factors of A0 alone: U is
// n-by-p, V^T p-by-n, p small (a Jacobian J = J0 + U V^T whose coupling
// through a few sums of components would otherwise fill A0's pattern with
// whole columns). By the Sherman-Morrison-Woodbury identity
//   A^-1 b = x0 + Z (I - V^T Z)^-1 V^T x0,   x0 = A0^-1 b,  Z = A0^-1 U,
// so after A0 is factorised, prepare makes Z with p solves and factorises
// the p-by-p capacitance matrix C = I - V^T Z; each solve then costs A0's
// solve, p dot products, a p-by-p solve and p axpys.
//
// LowRankTerms does this in storage it is handed (bind): the solver's
// linear system keeps U and V with J and Z, C with the factors
// (linear_system.hpp). LowRankUpdate is the same with storage of its own,
// sized by its constructor. Neither allocates afterwards.
#pragma once

#include <cstddef>
#include <vector>

#include "ode/linalg/dense_lu.hpp"

namespace ode::linalg {

template <class Real>
class LowRankTerms {
 public:
  LowRankTerms(std::size_t n, std::size_t rank) : n_(n), rank_(rank) {}

  std::size_t order() const { return n_; }
  std::size_t rank() const { return rank_; }
  // The storage bind() takes: U's and V's Reals each, the Reals of Z, C
  // and the correction's numbers, pivots.
  std::size_t term_size() const { return n_ * rank_; }
  std::size_t work_size() const { return n_ * rank_ + rank_ * rank_ + rank_; }
  std::size_t pivot_count() const { return rank_; }
  // U's column q at u + q*n, V's column q (the row of V^T) at v + q*n.
  void bind(Real* u, Real* v, Real* work, int* piv) {
    u_ = u;
    v_ = v;
    z_ = work;
    c_ = z_ + n_ * rank_;
    w_ = c_ + rank_ * rank_;
    piv_ = piv;
  }
  Real* columns() const { return u_; }
  Real* rows() const { return v_; }

  // After A0 is factorised: solve_a0(x) overwrites x with A0^-1 x. Returns
  // 0, or k+1 when the capacitance matrix's pivot k is zero (A is then
  // singular, or A0's factors are too poor to tell).
  template <class SolveA0>
  int prepare(const SolveA0& solve_a0) const {
    if (rank_ == 0) return 0;
    for (std::size_t i = 0; i < n_ * rank_; ++i) z_[i] = u_[i];
    for (std::size_t q = 0; q < rank_; ++q) solve_a0(z_ + q * n_);
    for (std::size_t j = 0; j < rank_; ++j)
      for (std::size_t i = 0; i < rank_; ++i)
        c_[i + j * rank_] = (i == j ? Real(1) : Real(0)) - dot(v_ + i * n_, z_ + j * n_);
    return dense_lu_factor(c_, rank_, rank_, piv_);
  }

  // x = A0^-1 b in, A^-1 b out (prepare() returned 0).
  void correct(Real* x) const {
    if (rank_ == 0) return;
    for (std::size_t q = 0; q < rank_; ++q) w_[q] = dot(v_ + q * n_, x);
    dense_lu_solve(static_cast<const Real*>(c_), rank_, rank_, piv_, w_);
    for (std::size_t q = 0; q < rank_; ++q) {
      const Real* z = z_ + q * n_;
      const Real w = w_[q];
      for (std::size_t i = 0; i < n_; ++i) x[i] += z[i] * w;
    }
  }

 private:
  Real dot(const Real* a, const Real* b) const {
    Real sum = 0;
    for (std::size_t i = 0; i < n_; ++i) sum += a[i] * b[i];
    return sum;
  }

  std::size_t n_, rank_;
  Real *u_ = nullptr, *v_ = nullptr, *z_ = nullptr, *c_ = nullptr, *w_ = nullptr;
  int* piv_ = nullptr;
};

template <class Real>
class LowRankUpdate {
 public:
  LowRankUpdate(std::size_t n, std::size_t rank)
      : terms_(n, rank), reals_(2 * terms_.term_size() + terms_.work_size()), piv_(terms_.pivot_count()) {
    bind();
  }
  LowRankUpdate(const LowRankUpdate& other) : terms_(other.terms_), reals_(other.reals_), piv_(other.piv_) { bind(); }
  LowRankUpdate& operator=(const LowRankUpdate& other) {
    terms_ = other.terms_;
    reals_ = other.reals_;
    piv_ = other.piv_;
    bind();
    return *this;
  }

  std::size_t order() const { return terms_.order(); }
  std::size_t rank() const { return terms_.rank(); }
  // U's column q at columns() + q*n and V's column q (the row of V^T) at
  // rows() + q*n, filled by the owner before prepare().
  Real* columns() { return terms_.columns(); }
  Real* rows() { return terms_.rows(); }
  const Real* columns() const { return terms_.columns(); }
  const Real* rows() const { return terms_.rows(); }

  template <class SolveA0>
  int prepare(const SolveA0& solve_a0) {
    return terms_.prepare(solve_a0);
  }
  void correct(Real* x) const { terms_.correct(x); }

 private:
  void bind() {
    Real* p = reals_.data();
    terms_.bind(p, p + terms_.term_size(), p + 2 * terms_.term_size(), piv_.data());
  }

  LowRankTerms<Real> terms_;
  std::vector<Real> reals_;
  std::vector<int> piv_;
};

}  // namespace ode::linalg
