// The face every linear system of the solver shows, whatever its storage:
// the Jacobian's storage and entry map, the iteration matrix d*I - J built
// from it, its factors and solves. A LinearSystem holds one storage's system
// (dense_system.hpp, band_system.hpp, sparse_system.hpp, or a band or sparse
// one with a low-rank part, low_rank_system.hpp) and passes each call on to
// it; which one it holds is asked nowhere else.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <variant>

#include "ode/linalg/band_system.hpp"
#include "ode/linalg/dense_system.hpp"
#include "ode/linalg/entry_map.hpp"
#include "ode/linalg/low_rank_system.hpp"
#include "ode/linalg/sparse_system.hpp"

namespace ode::linalg {

template <class Real>
class LinearSystem {
 public:
  explicit LinearSystem(DenseSystem<Real> system) : system_(system) {}
  explicit LinearSystem(BandSystem<Real> system) : system_(system) {}
  explicit LinearSystem(SparseSystem<Real> system) : system_(std::move(system)) {}
  explicit LinearSystem(LowRankSystem<Real, BandSystem<Real>> system) : system_(std::move(system)) {}
  explicit LinearSystem(LowRankSystem<Real, SparseSystem<Real>> system) : system_(std::move(system)) {}

  // The storage the owner carves for bind(): Reals of J, Reals of the
  // factors, pivots.
  std::size_t jacobian_size() const {
    return std::visit([](const auto& s) { return s.jacobian_size(); }, system_);
  }
  std::size_t lu_size() const {
    return std::visit([](const auto& s) { return s.lu_size(); }, system_);
  }
  std::size_t pivot_count() const {
    return std::visit([](const auto& s) { return s.pivot_count(); }, system_);
  }
  void bind(Real* jac, Real* lu, int* piv) {
    std::visit([&](auto& s) { s.bind(jac, lu, piv); }, system_);
  }

  EntryMap entries() const {
    return std::visit([](const auto& s) { return s.entries(); }, system_);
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
  int factor() const {
    return std::visit([](const auto& s) { return s.factor(); }, system_);
  }
  void solve(Real* b) const {
    std::visit([b](const auto& s) { s.solve(b); }, system_);
  }

 private:
  std::variant<DenseSystem<Real>, BandSystem<Real>, SparseSystem<Real>, LowRankSystem<Real, BandSystem<Real>>,
               LowRankSystem<Real, SparseSystem<Real>>>
      system_;
};

}  // namespace ode::linalg
