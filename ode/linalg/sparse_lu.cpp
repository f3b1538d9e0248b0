#include "ode/linalg/sparse_lu.hpp"

#include "ode/linalg/approximate_minimum_degree.hpp"
#include "ode/linalg/elimination_counts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace ode::linalg {

namespace {

using Index = std::uint32_t;

// Above this many rows the approximate ordering replaces the exact one. On a
// chain with half as many random cross-links as rows the exact ordering took
// 1 ms at 610 rows (the MCM's size), 4 ms at 1,000, 25 ms at 2,000 and 3.5 s
// at 4,000 with two cross-links a row (the approximate one: under 10 ms at
// each, its fill within 6% either way); every mechanism the project ships
// lies below it and keeps the exact ordering's factors.
constexpr std::size_t approximate_ordering_above = 2000;

// A walk of the fill this long (about a second) is finished even when its
// structure will not fit, so that its refusal gives the exact counts.
constexpr std::size_t exact_walk_updates = 100'000'000;

std::vector<std::uint32_t> default_order(const SparsePattern& pattern) {
  return pattern.size() > approximate_ordering_above ? approximate_minimum_degree_order(pattern)
                                                     : minimum_degree_order(pattern);
}

bool inside(std::size_t n, const SparsePosition& p) { return p.row < n && p.column < n; }

// The offset of column j among columns[begin .. end) (ascending), or -1.
long find_column(const std::vector<Index>& columns, Index begin, Index end, std::size_t j) {
  const Index* first = columns.data() + begin;
  const Index* last = columns.data() + end;
  const Index* at = std::lower_bound(first, last, static_cast<Index>(j));
  if (at == last || *at != j) return -1;
  return static_cast<long>(at - columns.data());
}

}  // namespace

bool SparsePattern::fits(std::size_t n, const SparsePosition* positions, std::size_t count) {
  for (std::size_t p = 0; p < count; ++p)
    if (!inside(n, positions[p])) return false;
  return true;
}

SparsePattern::SparsePattern(std::size_t n, const SparsePosition* positions, std::size_t count)
    : n_(n), row_start_(n + 1, 0), first_row_(n), last_row_(n) {
  std::vector<SparsePosition> all;
  all.reserve(count + n);
  for (std::size_t p = 0; p < count; ++p)
    if (inside(n, positions[p])) all.push_back(positions[p]);
  for (std::size_t i = 0; i < n; ++i) all.push_back({static_cast<Index>(i), static_cast<Index>(i)});
  auto before = [](const SparsePosition& a, const SparsePosition& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  };
  auto same = [](const SparsePosition& a, const SparsePosition& b) {
    return a.row == b.row && a.column == b.column;
  };
  std::sort(all.begin(), all.end(), before);
  all.erase(std::unique(all.begin(), all.end(), same), all.end());
  columns_.reserve(all.size());
  for (std::size_t j = 0; j < n; ++j) first_row_[j] = last_row_[j] = static_cast<Index>(j);
  for (const SparsePosition& e : all) {
    ++row_start_[e.row + 1];
    columns_.push_back(e.column);
    first_row_[e.column] = std::min(first_row_[e.column], e.row);
    last_row_[e.column] = std::max(last_row_[e.column], e.row);
  }
  for (std::size_t i = 0; i < n; ++i) row_start_[i + 1] += row_start_[i];
}

long SparsePattern::find(std::size_t i, std::size_t j) const {
  return find_column(columns_, row_start_[i], row_start_[i + 1], j);
}

long SparsePattern::row_at(std::size_t offset) const {
  const auto after = std::upper_bound(row_start_.begin(), row_start_.end(), static_cast<Index>(offset));
  return static_cast<long>(after - row_start_.begin()) - 1;
}

std::vector<std::uint32_t> minimum_degree_order(const SparsePattern& pattern) {
  const std::size_t n = pattern.size();
  // The elimination graph: each node's neighbours, sorted.
  std::vector<std::vector<Index>> adjacent(n);
  for (std::size_t i = 0; i < n; ++i)
    for (Index p = pattern.row_start()[i]; p < pattern.row_start()[i + 1]; ++p) {
      const Index j = pattern.columns()[p];
      if (j == i) continue;
      adjacent[i].push_back(j);
      adjacent[j].push_back(static_cast<Index>(i));
    }
  for (auto& a : adjacent) {
    std::sort(a.begin(), a.end());
    a.erase(std::unique(a.begin(), a.end()), a.end());
  }
  std::vector<char> done(n, 0);
  std::vector<Index> order, merged;
  order.reserve(n);
  for (std::size_t step = 0; step < n; ++step) {
    std::size_t best = n, degree = std::numeric_limits<std::size_t>::max();
    for (std::size_t v = 0; v < n; ++v)
      if (!done[v] && adjacent[v].size() < degree) best = v, degree = adjacent[v].size();
    done[best] = 1;
    order.push_back(static_cast<Index>(best));
    const std::vector<Index> clique = std::move(adjacent[best]);
    adjacent[best].clear();
    // Each neighbour loses best and gains the others of the clique.
    for (const Index u : clique) {
      merged.clear();
      std::set_union(adjacent[u].begin(), adjacent[u].end(), clique.begin(), clique.end(),
                     std::back_inserter(merged));
      merged.erase(std::remove_if(merged.begin(), merged.end(),
                                  [&](Index w) { return w == u || w == best; }),
                   merged.end());
      adjacent[u].swap(merged);
    }
  }
  return order;
}

SparseLu::SparseLu(SparsePattern pattern, const std::vector<std::uint32_t>& order, std::size_t byte_limit, Keep keep)
    : pattern_(std::move(pattern)), order_(order.empty() ? default_order(pattern_) : order) {
  const std::size_t n = pattern_.size();
  std::vector<Index> rank(n);
  for (std::size_t k = 0; k < n; ++k) rank[order_[k]] = static_cast<Index>(k);

  // What a structure of these counts holds: with the index arrays (four
  // bytes an index) and the numbers of A, the factors and the work.
  const auto bytes_of = [&](std::size_t fill, std::size_t updates) {
    const std::size_t indices = 2 * (n + 1) + 4 * n + 2 * pattern_.entries() + fill + updates;
    const std::size_t reals = pattern_.entries() + fill + work_size();
    return indices * sizeof(Index) + reals * sizeof(double);
  };
  // A walk that the bound shows to fit runs to its end; one that may not
  // stops once the rows so far would not fit (and it is past the walks
  // short enough to finish anyway, whose refusals then give exact counts).
  const EliminationCounts bound = symmetric_elimination_counts(pattern_, order_);
  const std::size_t bound_bytes = bytes_of(bound.factor_entries, bound.updates);
  const bool may_not_fit = bound_bytes > byte_limit;

  // Symbolic elimination row by row: row k of the factors is row order[k] of
  // A renumbered, joined by the U part of every earlier row its L part
  // reaches (taken in increasing column, fill included). Each pivot's U
  // part is walked once for row k: the walk costs what the updates count.
  lu_start_.assign(n + 1, 0);
  diagonal_.assign(n, 0);
  std::vector<char> mark(n, 0);
  std::vector<Index> row, heap;
  for (std::size_t k = 0; k < n; ++k) {
    row.clear();
    heap.clear();
    const Index source = order_[k];
    for (Index p = pattern_.row_start()[source]; p < pattern_.row_start()[source + 1]; ++p) {
      const Index j = rank[pattern_.columns()[p]];
      mark[j] = 1;
      row.push_back(j);
      if (j < k) heap.push_back(j);
    }
    std::make_heap(heap.begin(), heap.end(), std::greater<Index>());
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), std::greater<Index>());
      const Index pivot = heap.back();
      heap.pop_back();
      updates_ += lu_start_[pivot + 1] - diagonal_[pivot] - 1;
      for (Index q = diagonal_[pivot] + 1; q < lu_start_[pivot + 1]; ++q) {
        const Index j = lu_columns_[q];
        if (mark[j]) continue;
        mark[j] = 1;
        row.push_back(j);
        if (j < k) {
          heap.push_back(j);
          std::push_heap(heap.begin(), heap.end(), std::greater<Index>());
        }
      }
    }
    std::sort(row.begin(), row.end());
    for (const Index j : row) {
      mark[j] = 0;
      if (j == k) diagonal_[k] = static_cast<Index>(lu_columns_.size());
      lu_columns_.push_back(j);
    }
    lu_start_[k + 1] = static_cast<Index>(lu_columns_.size());
    if (may_not_fit && updates_ > exact_walk_updates && bytes_of(lu_columns_.size(), updates_) > byte_limit) {
      // Refused before the walk ended: the bound's counts and bytes stand.
      factor_entries_ = bound.factor_entries;
      updates_ = bound.updates;
      bytes_needed_ = bound_bytes;
      counts_exact_ = false;
      std::vector<Index>().swap(lu_columns_);
      return;
    }
  }
  factor_entries_ = lu_columns_.size();
  if (const std::size_t bytes = bytes_of(factor_entries_, updates_); bytes > byte_limit) {
    bytes_needed_ = bytes;
    return;
  }
  if (keep == Keep::counts) return;
  made_ = true;
  targets_.reserve(updates_);

  // Where A's entries go, and for each multiplier l(k, p) the offsets in row
  // k of the columns of U's row p.
  a_to_lu_.resize(pattern_.entries());
  for (std::size_t i = 0; i < n; ++i)
    for (Index p = pattern_.row_start()[i]; p < pattern_.row_start()[i + 1]; ++p)
      a_to_lu_[p] = static_cast<Index>(factor_offset(rank[i], rank[pattern_.columns()[p]]));
  std::vector<Index> offset_of(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    for (Index q = lu_start_[k]; q < lu_start_[k + 1]; ++q) offset_of[lu_columns_[q]] = q;
    for (Index q = lu_start_[k]; q < diagonal_[k]; ++q) {
      const Index pivot = lu_columns_[q];
      for (Index u = diagonal_[pivot] + 1; u < lu_start_[pivot + 1]; ++u)
        targets_.push_back(offset_of[lu_columns_[u]]);
    }
  }
}

long SparseLu::factor_offset(std::size_t i, std::size_t j) const {
  return find_column(lu_columns_, lu_start_[i], lu_start_[i + 1], j);
}

template <class Real>
void SparseLu::build(const Real* a, double d, Real* lu) const noexcept {
  const std::size_t size = lu_columns_.size(), entries = a_to_lu_.size(), n = diagonal_.size();
  const Index* to = a_to_lu_.data();
  for (std::size_t q = 0; q < size; ++q) lu[q] = 0;
  for (std::size_t p = 0; p < entries; ++p) lu[to[p]] = -a[p];
  for (std::size_t k = 0; k < n; ++k) {
    Real& diag = lu[diagonal_[k]];
    diag = static_cast<Real>(static_cast<double>(diag) + d);
  }
}

template <class Real>
int SparseLu::factor(Real* lu, Real* work) const noexcept {
  const std::size_t n = diagonal_.size();
  const Index* start = lu_start_.data();
  const Index* columns = lu_columns_.data();
  const Index* diagonal = diagonal_.data();
  const Index* target = targets_.data();
  Real* reciprocal = work;  // of each pivot, or 0 where the pivot is subnormal
  for (std::size_t k = 0; k < n; ++k) {
    for (Index q = start[k], end = diagonal[k]; q < end; ++q) {
      const Index p = columns[q];
      const Real r = reciprocal[p];
      const Real m = r != 0 ? lu[q] * r : lu[q] / lu[diagonal[p]];
      lu[q] = m;
      const Index u0 = diagonal[p] + 1, u1 = start[p + 1];
      for (Index u = u0; u < u1; ++u) lu[target[u - u0]] -= m * lu[u];
      target += u1 - u0;
    }
    const Real pivot = lu[diagonal[k]];
    if (pivot == 0 || !std::isfinite(pivot)) return static_cast<int>(k + 1);
    reciprocal[k] = std::fabs(pivot) >= std::numeric_limits<Real>::min() ? Real(1) / pivot : Real(0);
  }
  return 0;
}

template <class Real>
void SparseLu::solve(const Real* lu, Real* b, Real* work) const noexcept {
  const std::size_t n = diagonal_.size();
  const Index* start = lu_start_.data();
  const Index* columns = lu_columns_.data();
  const Index* diagonal = diagonal_.data();
  const Index* order = order_.data();
  Real* x = work + n;
  for (std::size_t k = 0; k < n; ++k) x[k] = b[order[k]];
  for (std::size_t k = 0; k < n; ++k) {
    Real s = x[k];
    for (Index q = start[k], end = diagonal[k]; q < end; ++q) s -= lu[q] * x[columns[q]];
    x[k] = s;
  }
  for (std::size_t k = n; k-- > 0;) {
    Real s = x[k];
    for (Index q = start[k + 1], end = diagonal[k] + 1; q-- > end;) s -= lu[q] * x[columns[q]];
    x[k] = s / lu[diagonal[k]];
  }
  for (std::size_t k = 0; k < n; ++k) b[order[k]] = x[k];
}

template <class Real>
void SparseLu::solve_transposed(const Real* lu, Real* b, Real* work) const noexcept {
  const std::size_t n = diagonal_.size();
  const Index* start = lu_start_.data();
  const Index* columns = lu_columns_.data();
  const Index* diagonal = diagonal_.data();
  const Index* order = order_.data();
  Real* x = work + n;
  for (std::size_t k = 0; k < n; ++k) x[k] = b[order[k]];
  // U^T z = b: row k of U is column k of U^T; z(k) done, it leaves the rows after.
  for (std::size_t k = 0; k < n; ++k) {
    const Real z = x[k] / lu[diagonal[k]];
    x[k] = z;
    for (Index q = diagonal[k] + 1, end = start[k + 1]; q < end; ++q) x[columns[q]] -= lu[q] * z;
  }
  // L^T w = z (unit diagonal): row k of L, from the last.
  for (std::size_t k = n; k-- > 0;) {
    const Real w = x[k];
    for (Index q = start[k], end = diagonal[k]; q < end; ++q) x[columns[q]] -= lu[q] * w;
  }
  for (std::size_t k = 0; k < n; ++k) b[order[k]] = x[k];
}

template void SparseLu::build<float>(const float*, double, float*) const noexcept;
template void SparseLu::build<double>(const double*, double, double*) const noexcept;
template int SparseLu::factor<float>(float*, float*) const noexcept;
template int SparseLu::factor<double>(double*, double*) const noexcept;
template void SparseLu::solve<float>(const float*, float*, float*) const noexcept;
template void SparseLu::solve<double>(const double*, double*, double*) const noexcept;
template void SparseLu::solve_transposed<float>(const float*, float*, float*) const noexcept;
template void SparseLu::solve_transposed<double>(const double*, double*, double*) const noexcept;

}  // namespace ode::linalg
