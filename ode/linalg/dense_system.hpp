// The linear system of a dense Jacobian: J stored column-major with leading
// dimension n, the iteration matrix d*I - J factorised in place of its own
// n*n block by dense_lu_factor. The storage is the owner's, handed over by
// bind(); nothing here allocates.
#pragma once

#include <cstddef>

#include "ode/linalg/dense_lu.hpp"
#include "ode/linalg/entry_map.hpp"
#include "ode/linalg/storage_cost.hpp"

namespace ode::linalg {

template <class Real>
class DenseSystem {
 public:
  explicit DenseSystem(std::size_t n) : n_(n) {}

  std::size_t jacobian_size() const { return n_ * n_; }
  std::size_t lu_size() const { return n_ * n_; }
  std::size_t pivot_count() const { return n_; }
  // n^3/3 multiply-subtracts a factorisation.
  StorageCost cost() const {
    const double n = static_cast<double>(n_);
    return {(jacobian_size() + lu_size()) * sizeof(Real), n * n * n / 3};
  }
  void bind(Real* jac, Real* lu, int* piv) {
    jac_ = jac;
    lu_ = lu;
    piv_ = piv;
  }

  EntryMap entries() const { return EntryMap::dense(n_, n_); }
  Real* jacobian() const { return jac_; }

  // d*I - J, the shift added in double.
  void build(double d) const {
    const std::size_t n = n_;
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t i = 0; i < n; ++i) lu_[i + j * n] = -jac_[i + j * n];
      lu_[j + j * n] = static_cast<Real>(static_cast<double>(lu_[j + j * n]) + d);
    }
  }
  // 0, or the factoriser's code for a zero pivot.
  int factor() const { return dense_lu_factor(lu_, n_, n_, piv_); }
  // b in, the solution out.
  void solve(Real* b) const { dense_lu_solve(static_cast<const Real*>(lu_), n_, n_, piv_, b); }
  // out = J^T w for a Jacobian jac in this system's storage (jacobian()'s or
  // another of jacobian_size() Reals laid out the same).
  void transposed_product(const Real* jac, const Real* w, Real* out) const {
    const std::size_t n = n_;
    for (std::size_t j = 0; j < n; ++j) {
      double s = 0;
      for (std::size_t i = 0; i < n; ++i) s += static_cast<double>(jac[i + j * n]) * w[i];
      out[j] = static_cast<Real>(s);
    }
  }
  // b in, the solution of (d*I - J)^T x = b out, on the same factors.
  void solve_transposed(Real* b) const {
    dense_lu_solve_transposed(static_cast<const Real*>(lu_), n_, n_, piv_, b);
  }

 private:
  std::size_t n_;
  Real* jac_ = nullptr;
  Real* lu_ = nullptr;
  int* piv_ = nullptr;
};

}  // namespace ode::linalg
