#include "ode/linalg/elimination_counts.hpp"

namespace ode::linalg {

namespace {

using Index = std::uint32_t;
constexpr Index none = static_cast<Index>(-1);

// The undirected graph of A + A^T in the ordering's numbering, row by row
// (repeats kept: they change neither the tree nor the counts).
struct Graph {
  std::vector<Index> start, neighbours;
};

Graph renumbered_graph(const SparsePattern& pattern, const std::vector<Index>& rank) {
  const std::size_t n = pattern.size();
  Graph g;
  g.start.assign(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (Index p = pattern.row_start()[i]; p < pattern.row_start()[i + 1]; ++p)
      if (pattern.columns()[p] != i) ++g.start[rank[i] + 1], ++g.start[rank[pattern.columns()[p]] + 1];
  for (std::size_t k = 0; k < n; ++k) g.start[k + 1] += g.start[k];
  g.neighbours.resize(g.start[n]);
  std::vector<Index> next(g.start.begin(), g.start.end() - 1);
  for (std::size_t i = 0; i < n; ++i)
    for (Index p = pattern.row_start()[i]; p < pattern.row_start()[i + 1]; ++p) {
      const Index j = pattern.columns()[p];
      if (j == i) continue;
      g.neighbours[next[rank[i]]++] = rank[j];
      g.neighbours[next[rank[j]]++] = rank[i];
    }
  return g;
}

// parent[k] of the elimination tree (none at a root): row k's earlier
// neighbours are joined to k through the roots of their subtrees so far,
// the paths to those roots compressed as they are walked.
std::vector<Index> elimination_tree(const Graph& g) {
  const std::size_t n = g.start.size() - 1;
  std::vector<Index> parent(n, none), ancestor(n, none);
  for (Index k = 0; k < n; ++k)
    for (Index p = g.start[k]; p < g.start[k + 1]; ++p)
      for (Index i = g.neighbours[p]; i < k;) {
        const Index up = ancestor[i];
        ancestor[i] = k;
        if (up == none) {
          parent[i] = k;
          break;
        }
        i = up;
      }
  return parent;
}

// The tree's nodes in postorder (every subtree's nodes consecutive, a node
// after its children), the children of a node taken in increasing order.
std::vector<Index> postorder(const std::vector<Index>& parent) {
  const std::size_t n = parent.size();
  std::vector<Index> first_child(n, none), next_sibling(n, none), post, stack;
  post.reserve(n);
  for (Index j = static_cast<Index>(n); j-- > 0;)
    if (parent[j] != none) next_sibling[j] = first_child[parent[j]], first_child[parent[j]] = j;
  for (Index root = 0; root < n; ++root) {
    if (parent[root] != none) continue;
    stack.push_back(root);
    while (!stack.empty()) {
      const Index top = stack.back();
      if (const Index child = first_child[top]; child != none) {
        first_child[top] = next_sibling[child];
        stack.push_back(child);
      } else {
        stack.pop_back();
        post.push_back(top);
      }
    }
  }
  return post;
}

}  // namespace

EliminationCounts symmetric_elimination_counts(const SparsePattern& pattern, const std::vector<std::uint32_t>& order) {
  const std::size_t n = pattern.size();
  EliminationCounts counts;
  if (n == 0) return counts;
  std::vector<Index> rank(n);
  for (std::size_t k = 0; k < n; ++k) rank[order[k]] = static_cast<Index>(k);
  const Graph g = renumbered_graph(pattern, rank);
  const std::vector<Index> parent = elimination_tree(g);
  const std::vector<Index> post = postorder(parent);

  // Column j of L holds row i > j exactly when j lies in the subtree of the
  // tree rooted at i reached from i's earlier neighbours (its row subtree).
  // Each row subtree is counted at its leaves (+1) less the least common
  // ancestor of each leaf and the one before it in postorder (-1); a node's
  // column count is then the sum of these differences over its subtree.
  std::vector<Index> first(n, none);  // the first postorder position in each subtree
  std::vector<long long> delta(n, 0);
  for (Index k = 0; k < n; ++k) {
    Index j = post[k];
    delta[j] = first[j] == none ? 1 : 0;  // a leaf of the tree counts its own diagonal
    for (; j != none && first[j] == none; j = parent[j]) first[j] = k;
  }
  std::vector<Index> max_first(n, none), previous_leaf(n, none), ancestor(n);
  for (Index i = 0; i < n; ++i) ancestor[i] = i;
  for (Index k = 0; k < n; ++k) {
    const Index j = post[k];
    if (parent[j] != none) --delta[parent[j]];
    for (Index p = g.start[j]; p < g.start[j + 1]; ++p) {
      const Index i = g.neighbours[p];
      // Is j a leaf of row i's subtree: no earlier neighbour of i lies in j's subtree?
      if (i <= j || (max_first[i] != none && first[j] <= max_first[i])) continue;
      max_first[i] = first[j];
      const Index before = previous_leaf[i];
      previous_leaf[i] = j;
      ++delta[j];
      if (before == none) continue;
      // The least common ancestor of the leaf before and j: the root of the
      // set before belongs to, the sets being the subtrees finished so far.
      Index q = before;
      while (q != ancestor[q]) q = ancestor[q];
      for (Index s = before; s != q;) {
        const Index up = ancestor[s];
        ancestor[s] = q;
        s = up;
      }
      --delta[q];
    }
    if (parent[j] != none) ancestor[j] = parent[j];
  }
  for (Index j = 0; j < n; ++j)
    if (parent[j] != none) delta[parent[j]] += delta[j];

  // Of A + A^T, U's row j is L's column j transposed: c - 1 entries off the
  // diagonal each side, and as many multipliers in column j, each updating
  // with U's c - 1.
  for (Index j = 0; j < n; ++j) {
    const auto below = static_cast<std::size_t>(delta[j] - 1);
    counts.factor_entries += 1 + 2 * below;
    counts.updates += below * below;
  }
  return counts;
}

}  // namespace ode::linalg
