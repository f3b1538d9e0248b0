// A linear system A = A0 - U V^T solved with the factors of A0 alone: U is
// n-by-p, V^T p-by-n, p small (a Jacobian J = J0 + U V^T whose coupling
// through a few sums of components would otherwise fill A0's pattern with
// whole columns). By the Sherman-Morrison-Woodbury identity
//   A^-1 b = x0 + Z (I - V^T Z)^-1 V^T x0,   x0 = A0^-1 b,  Z = A0^-1 U,
// so after A0 is factorised, prepare() makes Z with p solves and factorises
// the p-by-p capacitance matrix C = I - V^T Z; each solve then costs A0's
// solve, p dot products, a p-by-p solve and p axpys. The storage is sized
// by the constructor; nothing allocates afterwards.
#pragma once

#include <cstddef>
#include <vector>

#include "ode/linalg/dense_lu.hpp"

namespace ode::linalg {

template <class Real>
class LowRankUpdate {
 public:
  LowRankUpdate(std::size_t n, std::size_t rank)
      : n_(n), rank_(rank), u_(n * rank), v_(n * rank), z_(n * rank), c_(rank * rank), piv_(rank), w_(rank) {}

  std::size_t order() const { return n_; }
  std::size_t rank() const { return rank_; }
  // U's column q at columns() + q*n and V's column q (the row of V^T) at
  // rows() + q*n, filled by the owner before prepare().
  Real* columns() { return u_.data(); }
  Real* rows() { return v_.data(); }
  const Real* columns() const { return u_.data(); }
  const Real* rows() const { return v_.data(); }

  // After A0 is factorised: solve_a0(x) overwrites x with A0^-1 x. Returns
  // 0, or k+1 when the capacitance matrix's pivot k is zero (A is then
  // singular, or A0's factors are too poor to tell).
  template <class SolveA0>
  int prepare(const SolveA0& solve_a0) {
    z_ = u_;
    for (std::size_t q = 0; q < rank_; ++q) solve_a0(z_.data() + q * n_);
    for (std::size_t j = 0; j < rank_; ++j)
      for (std::size_t i = 0; i < rank_; ++i)
        c_[i + j * rank_] = (i == j ? Real(1) : Real(0)) - dot(v_.data() + i * n_, z_.data() + j * n_);
    return rank_ == 0 ? 0 : dense_lu_factor(c_.data(), rank_, rank_, piv_.data());
  }

  // x = A0^-1 b in, A^-1 b out (prepare() returned 0).
  void correct(Real* x) const {
    if (rank_ == 0) return;
    for (std::size_t q = 0; q < rank_; ++q) w_[q] = dot(v_.data() + q * n_, x);
    dense_lu_solve(c_.data(), rank_, rank_, piv_.data(), w_.data());
    for (std::size_t q = 0; q < rank_; ++q) {
      const Real* z = z_.data() + q * n_;
      for (std::size_t i = 0; i < n_; ++i) x[i] += z[i] * w_[q];
    }
  }

 private:
  Real dot(const Real* a, const Real* b) const {
    Real sum = 0;
    for (std::size_t i = 0; i < n_; ++i) sum += a[i] * b[i];
    return sum;
  }

  std::size_t n_, rank_;
  std::vector<Real> u_, v_, z_, c_;
  std::vector<int> piv_;
  mutable std::vector<Real> w_;  // the correction's p numbers, reused by every solve
};

}  // namespace ode::linalg
