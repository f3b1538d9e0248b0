// The linear system of a banded Jacobian: J's band stored as
// EntryMap::band with leading dimension lower + upper + 1, the iteration
// matrix d*I - J factorised by band_lu_factor in a block of its own with
// lower more rows per column for the fill-in. The storage is the owner's,
// handed over by bind(); nothing here allocates.
#pragma once

#include <algorithm>
#include <cstddef>

#include "ode/linalg/band_lu.hpp"
#include "ode/linalg/entry_map.hpp"
#include "ode/linalg/storage_cost.hpp"

namespace ode::linalg {

template <class Real>
class BandSystem {
 public:
  // 0 <= lower, upper <= n-1 (not checked).
  BandSystem(std::size_t n, int lower, int upper) : n_(n), lower_(lower), upper_(upper) {}

  std::size_t jacobian_size() const { return jac_ld() * n_; }
  std::size_t lu_size() const { return lu_ld() * n_; }
  std::size_t pivot_count() const { return n_; }
  // n * lower * (lower + upper) multiply-subtracts a factorisation: each
  // column's lower multipliers update the lower + upper columns its pivots'
  // fill may reach.
  StorageCost cost() const {
    return {(jacobian_size() + lu_size()) * sizeof(Real),
            static_cast<double>(n_) * static_cast<double>(lower_) * static_cast<double>(lower_ + upper_)};
  }
  void bind(Real* jac, Real* lu, int* piv) {
    jac_ = jac;
    lu_ = lu;
    piv_ = piv;
  }

  EntryMap entries() const { return EntryMap::band(n_, lower_, upper_, jac_ld()); }
  Real* jacobian() const { return jac_; }

  // d*I - J into the factoriser's layout, the shift added in double.
  void build(double d) const {
    const std::size_t ldj = jac_ld(), ldl = lu_ld();
    const std::size_t kl = static_cast<std::size_t>(lower_);
    for (std::size_t j = 0; j < n_; ++j) {
      for (std::size_t r = 0; r < ldj; ++r) lu_[kl + r + j * ldl] = -jac_[r + j * ldj];
      Real& diag = lu_[kl + static_cast<std::size_t>(upper_) + j * ldl];
      diag = static_cast<Real>(static_cast<double>(diag) + d);
    }
  }
  int factor() const { return band_lu_factor(lu_, n_, lower_, upper_, lu_ld(), piv_); }
  void solve(Real* b) const {
    band_lu_solve(static_cast<const Real*>(lu_), n_, lower_, upper_, lu_ld(), piv_, b);
  }
  // out = J^T w for a Jacobian jac in this system's storage (jacobian()'s or
  // another of jacobian_size() Reals laid out the same).
  void transposed_product(const Real* jac, const Real* w, Real* out) const {
    const std::size_t ldj = jac_ld(), up = static_cast<std::size_t>(upper_), lo = static_cast<std::size_t>(lower_);
    for (std::size_t j = 0; j < n_; ++j) {
      const std::size_t first = j > up ? j - up : 0, last = std::min(n_ - 1, j + lo);
      double s = 0;
      for (std::size_t i = first; i <= last; ++i) s += static_cast<double>(jac[up + i - j + j * ldj]) * w[i];
      out[j] = static_cast<Real>(s);
    }
  }
  // b in, the solution of (d*I - J)^T x = b out, on the same factors.
  void solve_transposed(Real* b) const {
    band_lu_solve_transposed(static_cast<const Real*>(lu_), n_, lower_, upper_, lu_ld(), piv_, b);
  }

 private:
  std::size_t jac_ld() const { return static_cast<std::size_t>(lower_ + upper_ + 1); }
  std::size_t lu_ld() const { return static_cast<std::size_t>(2 * lower_ + upper_ + 1); }

  std::size_t n_;
  int lower_, upper_;
  Real* jac_ = nullptr;
  Real* lu_ = nullptr;
  int* piv_ = nullptr;
};

}  // namespace ode::linalg
