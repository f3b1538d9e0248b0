// Where each term of the Jacobian goes in the sparse storage of the
// mechanism's own pattern: looked up once here, so that a Jacobian in that
// storage is written term by term at known offsets, as the dense one is.
#include <algorithm>

#include "mech/compiled.hpp"

namespace mech {

void Compiled::plan_sparse_places() {
  // The layout of ode::linalg::SparsePattern: row by row, columns
  // ascending, the diagonal among them.
  sparse_layout_.clear();
  sparse_layout_.reserve(pattern_.size() + n_);
  std::size_t p = 0;
  for (std::uint32_t row = 0; row < n_; ++row) {
    bool diagonal = false;
    for (; p < pattern_.size() && pattern_[p].row == row; ++p) {
      if (!diagonal && pattern_[p].column >= row) {
        if (pattern_[p].column != row) sparse_layout_.push_back({row, row});
        diagonal = true;
      }
      sparse_layout_.push_back(pattern_[p]);
    }
    if (!diagonal) sparse_layout_.push_back({row, row});
  }
  const auto offset_of = [&](std::uint32_t row, std::uint32_t column) {
    const auto at = std::lower_bound(sparse_layout_.begin(), sparse_layout_.end(), JacobianPosition{row, column});
    return static_cast<std::uint32_t>(at - sparse_layout_.begin());
  };
  entry_sparse_offset_.clear();
  entry_sparse_offset_.reserve(entries_.size());
  for (const JacobianEntry& e : entries_) entry_sparse_offset_.push_back(offset_of(e.row, e.column));
  coupling_sparse_offset_.clear();
  for (const Coupling& cp : couplings_)
    for (std::uint32_t c = change_begin_[cp.reaction]; c < change_begin_[cp.reaction + 1]; ++c)
      for (std::uint32_t q = cp.species_begin; q < cp.species_end; ++q)
        coupling_sparse_offset_.push_back(offset_of(change_species_[c], coupled_species_[q]));
}

}  // namespace mech
