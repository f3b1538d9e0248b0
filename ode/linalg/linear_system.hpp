// The face every linear system of the solver shows, whatever its storage:
// the Jacobian's storage and entry map, the iteration matrix d*I - J built
// from it, its factors and solves. A LinearSystem holds one storage's system
// (dense_system.hpp, band_system.hpp, sparse_system.hpp) and passes each call
// on to it; which one it holds is asked nowhere else.
//
// A band or sparse system may have a low-rank part: J = J0 + U V^T, J0 in
// the system's storage, U and V (n-by-p) after it (EntryMap::with_low_rank).
// The iteration matrix d*I - J = (d*I - J0) - U V^T is then solved with
// the system's factors of d*I - J0 and the Sherman-Morrison-Woodbury
// correction (low_rank_update.hpp): a model whose every row depends on a
// few sums of components keeps its own fill-free pattern or narrow band,
// and pays p more solves a factorisation and p dot products and axpys a
// solve, instead of whole columns in the pattern. Its storage is carved
// with the system's: U and V after J0, Z and C after the factors, C's
// pivots after the system's. Without the part (p = 0) every call is the
// system's alone.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <variant>

#include "ode/linalg/band_system.hpp"
#include "ode/linalg/dense_system.hpp"
#include "ode/linalg/entry_map.hpp"
#include "ode/linalg/low_rank_update.hpp"
#include "ode/linalg/sparse_system.hpp"

namespace ode::linalg {

template <class Real>
class LinearSystem {
 public:
  explicit LinearSystem(DenseSystem<Real> system) : system_(system), terms_(system.entries().size(), 0) {}
  // low_rank: the terms p of J's low-rank part (0: none).
  explicit LinearSystem(BandSystem<Real> system, std::size_t low_rank = 0)
      : system_(system), terms_(system.entries().size(), low_rank) {}
  explicit LinearSystem(SparseSystem<Real> system, std::size_t low_rank = 0)
      : system_(std::move(system)), terms_(std::get<SparseSystem<Real>>(system_).entries().size(), low_rank) {}

  std::size_t low_rank() const { return terms_.rank(); }

  // The storage the owner carves for bind(): Reals of J, Reals of the
  // factors, pivots.
  std::size_t jacobian_size() const { return own_jacobian_size() + 2 * terms_.term_size(); }
  std::size_t lu_size() const { return own_lu_size() + terms_.work_size(); }
  std::size_t pivot_count() const { return own_pivot_count() + terms_.pivot_count(); }
  void bind(Real* jac, Real* lu, int* piv) {
    std::visit([&](auto& s) { s.bind(jac, lu, piv); }, system_);
    Real* u = jac + own_jacobian_size();
    terms_.bind(u, u + terms_.term_size(), lu + own_lu_size(), piv ? piv + own_pivot_count() : nullptr);
  }

  EntryMap entries() const {
    return std::visit([](const auto& s) { return s.entries(); }, system_).with_low_rank(terms_.rank());
  }
  Real* jacobian() const {
    return std::visit([](const auto& s) { return s.jacobian(); }, system_);
  }
  void clear_jacobian() const {
    Real* jac = jacobian();
    const std::size_t size = jacobian_size();
    for (std::size_t i = 0; i < size; ++i) jac[i] = 0;
  }
  // The row of the first stored entry of J, in storage order, that is not
  // finite, or -1.
  long first_non_finite_row() const {
    const Real* jac = jacobian();
    const std::size_t size = jacobian_size();
    for (std::size_t i = 0; i < size; ++i)
      if (!std::isfinite(jac[i])) return entries().row_at(i);
    return -1;
  }

  void build(double d) const {
    std::visit([d](const auto& s) { s.build(d); }, system_);
  }
  // 0, the system's code when d*I - J0 is singular, or n + k + 1 when the
  // low-rank part's capacitance matrix has a zero pivot k (d*I - J
  // singular, or the factors of d*I - J0 too poor to tell).
  int factor() const {
    if (const int info = std::visit([](const auto& s) { return s.factor(); }, system_)) return info;
    const int info = terms_.prepare([this](Real* x) { own_solve(x); });
    return info ? static_cast<int>(terms_.order()) + info : 0;
  }
  void solve(Real* b) const {
    own_solve(b);
    terms_.correct(b);
  }
  // out = J^T w for a Jacobian jac laid out as jacobian() is.
  void transposed_product(const Real* jac, const Real* w, Real* out) const {
    std::visit([&](const auto& s) { s.transposed_product(jac, w, out); }, system_);
  }
  // (d*I - J)^T x = b on the factors of factor(): b in, x out.
  void solve_transposed(Real* b) const {
    std::visit([b](const auto& s) { s.solve_transposed(b); }, system_);
  }

 private:
  std::size_t own_jacobian_size() const {
    return std::visit([](const auto& s) { return s.jacobian_size(); }, system_);
  }
  std::size_t own_lu_size() const {
    return std::visit([](const auto& s) { return s.lu_size(); }, system_);
  }
  std::size_t own_pivot_count() const {
    return std::visit([](const auto& s) { return s.pivot_count(); }, system_);
  }
  void own_solve(Real* b) const {
    std::visit([b](const auto& s) { s.solve(b); }, system_);
  }

  std::variant<DenseSystem<Real>, BandSystem<Real>, SparseSystem<Real>> system_;
  LowRankTerms<Real> terms_;  // J's low-rank part, rank 0 without one
};

}  // namespace ode::linalg
