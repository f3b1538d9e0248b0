// Where each term of the Jacobian goes in the sparse storage of the
// mechanism's own patterns: looked up once here, so that a Jacobian in that
// storage is written term by term at known offsets, as the dense one is.
#include <algorithm>

#include "mech/compiled.hpp"

namespace mech {

namespace {

// The layout of ode::linalg::SparsePattern: row by row, columns
// ascending, the diagonal among them.
std::vector<JacobianPosition> with_diagonal(std::span<const JacobianPosition> pattern, std::size_t n) {
  std::vector<JacobianPosition> places;
  places.reserve(pattern.size() + n);
  std::size_t p = 0;
  for (std::uint32_t row = 0; row < n; ++row) {
    bool diagonal = false;
    for (; p < pattern.size() && pattern[p].row == row; ++p) {
      if (!diagonal && pattern[p].column >= row) {
        if (pattern[p].column != row) places.push_back({row, row});
        diagonal = true;
      }
      places.push_back(pattern[p]);
    }
    if (!diagonal) places.push_back({row, row});
  }
  return places;
}

}  // namespace

void Compiled::plan_sparse_places() {
  for (const bool exact : {false, true}) {
    SparseLayout& layout = sparse_[exact];
    layout = {};
    if (exact && !has_state_coupling()) break;
    layout.places = with_diagonal(exact ? exact_pattern_ : pattern_, n_);
    const auto offset_of = [&](std::uint32_t row, std::uint32_t column) {
      const auto at = std::lower_bound(layout.places.begin(), layout.places.end(), JacobianPosition{row, column});
      return static_cast<std::uint32_t>(at - layout.places.begin());
    };
    layout.entry_offset.reserve(entries_.size());
    for (const JacobianEntry& e : entries_) layout.entry_offset.push_back(offset_of(e.row, e.column));
    if (!exact) continue;
    for (const Coupling& cp : couplings_)
      for (std::uint32_t c = change_begin_[cp.reaction]; c < change_begin_[cp.reaction + 1]; ++c)
        for (std::uint32_t q = cp.species_begin; q < cp.species_end; ++q)
          layout.coupling_offset.push_back(offset_of(change_species_[c], coupled_species_[q]));
  }
}

}  // namespace mech
