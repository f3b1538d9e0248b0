// Where each term of the Jacobian goes in the sparse storage of the
// mechanism's own patterns: looked up once here, so that a Jacobian in that
// storage is written term by term at known offsets, as the dense one is.
#include <cstddef>
#include <cstdint>
#include <vector>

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
    // The terms in their order, each with the place it adds to: the
    // entries, then (exact) the coupling's terms.
    std::vector<JacobianPosition> terms;
    terms.reserve(entries_.size());
    for (const JacobianEntry& e : entries_) terms.push_back({e.row, e.column});
    if (exact)
      for (const Coupling& cp : couplings_)
        for (std::uint32_t c = change_begin_[cp.reaction]; c < change_begin_[cp.reaction + 1]; ++c)
          for (std::uint32_t q = cp.species_begin; q < cp.species_end; ++q)
            terms.push_back({change_species_[c], coupled_species_[q]});
    // Row by row: each row's places spread over a column-indexed scratch,
    // its terms read their offsets there, and the scratch is cleared again,
    // so that the work grows as the terms and places, not times a search.
    std::vector<std::uint32_t> row_begin(n_ + 1, 0), by_row(terms.size());
    for (const JacobianPosition& t : terms) ++row_begin[t.row + 1];
    for (std::size_t row = 0; row < n_; ++row) row_begin[row + 1] += row_begin[row];
    std::vector<std::uint32_t> next(row_begin.begin(), row_begin.end() - 1);
    for (std::uint32_t t = 0; t < terms.size(); ++t) by_row[next[terms[t].row]++] = t;
    std::vector<std::uint32_t> offset(terms.size()), at_column(n_, 0);
    std::size_t p = 0;
    for (std::uint32_t row = 0; row < n_; ++row) {
      const std::size_t first = p;
      for (; p < layout.places.size() && layout.places[p].row == row; ++p)
        at_column[layout.places[p].column] = static_cast<std::uint32_t>(p);
      for (std::uint32_t i = row_begin[row]; i < row_begin[row + 1]; ++i)
        offset[by_row[i]] = at_column[terms[by_row[i]].column];
      for (std::size_t q = first; q < p; ++q) at_column[layout.places[q].column] = 0;
    }
    layout.entry_offset.assign(offset.begin(), offset.begin() + static_cast<std::ptrdiff_t>(entries_.size()));
    if (exact) layout.coupling_offset.assign(offset.begin() + static_cast<std::ptrdiff_t>(entries_.size()), offset.end());
  }
}

}  // namespace mech
