// The size of a sparse LU worked out before it is made: from the elimination
// tree of the symmetric pattern of A + A^T under an ordering and the column
// counts of its Cholesky factor (each row's subtree in the tree, its leaves
// found in postorder and their overlaps removed at their least common
// ancestors), in time near linear in A's entries, however large the fill.
//
// The factors of A itself (sparse_lu.hpp) lie inside those of A + A^T: a
// fill path through earlier nodes in A's directed graph is one in the
// undirected graph too. So the counts are exact for a symmetric pattern and
// an upper bound for any other: the walked elimination, whose cost is that
// of the updates it counts, need only be run once they are known to be few.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ode/linalg/sparse_lu.hpp"

namespace ode::linalg {

struct EliminationCounts {
  // Entries of L and U together (the diagonal once), and the multiply-
  // subtracts of one factorisation, both of the pattern A + A^T.
  std::size_t factor_entries = 0;
  std::size_t updates = 0;
};

// order[k]: the row (and column) of A that comes k-th, a permutation of
// 0 .. n-1.
EliminationCounts symmetric_elimination_counts(const SparsePattern& pattern, const std::vector<std::uint32_t>& order);

}  // namespace ode::linalg
