// The linear system of a sparse Jacobian: J's structural non-zeros stored
// as EntryMap::sparse (row by row, the diagonal always among them), the
// iteration matrix d*I - J factorised by a SparseLu whose ordering, fill and
// schedule were fixed when the system was made. The structure is shared by
// the copies of a system and never changes; the numbers live in the owner's
// storage, handed over by bind(); nothing here allocates after construction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ode/linalg/entry_map.hpp"
#include "ode/linalg/storage_cost.hpp"
#include "ode/linalg/sparse_lu.hpp"

namespace ode::linalg {

template <class Real>
class SparseSystem {
 public:
  // positions: J's structural non-zeros, 0-based (those outside 0 .. n-1
  // are left out: check SparsePattern::fits first).
  SparseSystem(std::size_t n, const SparsePosition* positions, std::size_t count)
      : lu_(std::make_shared<const SparseLu>(SparsePattern(n, positions, count))) {}
  // A structure already made (by a caller that also needed its counts);
  // shared, never copied: it is only read.
  explicit SparseSystem(std::shared_ptr<const SparseLu> structure) : lu_(std::move(structure)) {}

  std::size_t jacobian_size() const { return lu_->pattern().entries(); }
  std::size_t lu_size() const { return lu_->factor_entries() + lu_->work_size(); }
  std::size_t pivot_count() const { return 0; }
  // The schedule's updates, each weighed as SPARSE_UPDATE_COST dense ones.
  StorageCost cost() const {
    return {(jacobian_size() + lu_size()) * sizeof(Real), SPARSE_UPDATE_COST * static_cast<double>(lu_->updates())};
  }
  void bind(Real* jac, Real* lu, int*) {
    jac_ = jac;
    lu_values_ = lu;
  }

  EntryMap entries() const { return EntryMap::sparse(lu_->pattern()); }
  Real* jacobian() const { return jac_; }
  const SparseLu& structure() const { return *lu_; }

  // d*I - J, the shift added in double.
  void build(double d) const { lu_->build(static_cast<const Real*>(jac_), d, lu_values_); }
  // 0, or k+1 for the first step k whose pivot is zero or not finite.
  int factor() const { return lu_->factor(lu_values_, work()); }
  // b in, the solution out.
  void solve(Real* b) const { lu_->solve(static_cast<const Real*>(lu_values_), b, work()); }
  // out = J^T w for a Jacobian jac in this system's storage (jacobian()'s or
  // another of jacobian_size() Reals laid out the same).
  void transposed_product(const Real* jac, const Real* w, Real* out) const {
    const SparsePattern& pattern = lu_->pattern();
    const std::uint32_t* start = pattern.row_start();
    const std::uint32_t* columns = pattern.columns();
    const std::size_t n = pattern.size();
    for (std::size_t j = 0; j < n; ++j) out[j] = 0;
    for (std::size_t i = 0; i < n; ++i)
      for (std::uint32_t p = start[i]; p < start[i + 1]; ++p) out[columns[p]] += jac[p] * w[i];
  }
  // b in, the solution of (d*I - J)^T x = b out, on the same factors.
  void solve_transposed(Real* b) const {
    lu_->solve_transposed(static_cast<const Real*>(lu_values_), b, work());
  }

 private:
  Real* work() const { return lu_values_ + lu_->factor_entries(); }

  std::shared_ptr<const SparseLu> lu_;
  Real* jac_ = nullptr;
  Real* lu_values_ = nullptr;
};

}  // namespace ode::linalg
