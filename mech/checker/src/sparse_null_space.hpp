// A basis of the null space {w : A w = 0} of a sparse matrix given by its
// rows, by Gaussian elimination that keeps the rows sparse: each pivot is
// the one of least Markowitz cost (r - 1)(c - 1) among a few rows and
// columns of fewest entries, provided it is at least a tenth of the largest
// entry of its column (threshold pivoting). Entries of magnitude at most
// `tiny` count as zero.
//
// The work (entries read, merged and written, roughly) is taken from a
// budget: a matrix whose fill makes the elimination cubic (a random one of
// thousands of columns) stops when the budget is spent, instead of taking
// minutes or hours.
//
// Stoichiometric matrices suit it: most reactions touch two to four
// species, and a reaction of two (A = B, 2 A = B) is a pivot that adds no
// entries, so chains and rings of them collapse at no cost.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace mech::detail {

struct SparseEntry {
  std::uint32_t column;
  std::uint32_t slot = 0;  // the elimination's own bookkeeping
  double value;
};
// Sorted by column, no column twice, no zero values.
using SparseRow = std::vector<SparseEntry>;

// One vector per column left without a pivot, dense over `columns`: 1 at
// that column, 0 at the other such columns. Which columns those are
// depends on the pivots chosen; the space they span does not. Nothing when
// the work would pass `budget`, which is lowered by the work done either way.
std::optional<std::vector<std::vector<double>>> null_space_basis(std::vector<SparseRow> rows, std::size_t columns,
                                                                 double tiny, double& budget);

}  // namespace mech::detail
