// An approximate minimum-degree ordering of the symmetric pattern of A + A^T
// for patterns too large for the exact one (sparse_lu.hpp), whose every step
// joins a clique and so costs the square of the graph's size in the worst case.
//
// The elimination graph is kept as a quotient graph: an eliminated node
// becomes an element, the list of the variables its elimination joined, and a
// variable keeps the elements it belongs to beside its remaining variable
// neighbours. Elements reached by a new one are absorbed into it, so the
// graph never grows beyond A's pattern. A variable's degree is not counted
// exactly but bounded from above (its own neighbours, the new element, and
// each other element's variables outside the new one); the variable of the
// smallest bound comes next, of equal bounds the lowest index. A variable
// whose only tie is the new element is eliminated with it, since its own
// elimination would make no further fill. All storage is sized once before
// the first step.
#pragma once

#include <cstdint>
#include <vector>

#include "ode/linalg/sparse_lu.hpp"

namespace ode::linalg {

// order[k]: the row (and column) of A that comes k-th, a permutation.
std::vector<std::uint32_t> approximate_minimum_degree_order(const SparsePattern& pattern);

}  // namespace ode::linalg
