#include "sparse_null_space.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "count_buckets.hpp"

namespace mech::detail {

namespace {

constexpr double THRESHOLD = 0.1;     // a pivot's least share of its column's largest entry
constexpr std::size_t SEARCH_LINES = 4;  // rows and columns looked at per pivot, once one is found

class Elimination {
 public:
  Elimination(std::vector<SparseRow> rows, std::size_t columns, double tiny, double& budget)
      : rows_(std::move(rows)),
        tiny_(tiny),
        budget_(budget),
        columns_(columns),
        pivoted_(columns, false),
        largest_(columns, 0.0),
        row_buckets_(rows_.size(), columns),
        column_buckets_(columns, rows_.size()) {
    for (std::uint32_t r = 0; r < rows_.size(); ++r) {
      for (SparseEntry& e : rows_[r]) {
        link(r, e);
        largest_[e.column] = std::max(largest_[e.column], std::fabs(e.value));
      }
      if (!rows_[r].empty()) row_buckets_.file(r, static_cast<std::uint32_t>(rows_[r].size()));
    }
    for (std::uint32_t c = 0; c < columns; ++c) refile_column(c);
  }

  std::optional<std::vector<std::vector<double>>> null_space() {
    std::uint32_t row = 0, column = 0;
    while (choose(row, column)) {
      if (budget_ < 0) return std::nullopt;
      eliminate(row, column);
    }
    // Each free column's vector reads every pivot row once.
    double entries = 0, free = 0;
    for (const Pivot& p : pivots_) entries += static_cast<double>(rows_[p.row].size());
    for (std::size_t c = 0; c < columns_.size(); ++c) free += pivoted_[c] ? 0.0 : 1.0;
    budget_ -= free * (entries + static_cast<double>(columns_.size()));
    if (budget_ < 0) return std::nullopt;
    return back_substitute();
  }

 private:
  // ---- the column lists: which rows have an entry in each column ----
  void link(std::uint32_t row, SparseEntry& e) {
    e.slot = static_cast<std::uint32_t>(columns_[e.column].size());
    columns_[e.column].push_back(row);
  }
  // Takes row's entry e out of its column's list, moving the list's last
  // row into the hole (and telling that row where its entry now is).
  void unlink(std::uint32_t row, const SparseEntry& e) {
    std::vector<std::uint32_t>& list = columns_[e.column];
    const std::uint32_t moved = list.back();
    list[e.slot] = moved;
    list.pop_back();
    if (moved != row) entry(moved, e.column)->slot = e.slot;
  }
  void refile_column(std::uint32_t c) {
    if (pivoted_[c]) return;
    column_buckets_.move(c, static_cast<std::uint32_t>(columns_[c].size()));
  }

  SparseEntry* entry(std::uint32_t row, std::uint32_t column) {
    SparseRow& r = rows_[row];
    auto it = std::lower_bound(r.begin(), r.end(), column,
                               [](const SparseEntry& e, std::uint32_t c) { return e.column < c; });
    return it != r.end() && it->column == column ? &*it : nullptr;
  }
  double value(std::uint32_t row, std::uint32_t column) { return entry(row, column)->value; }
  // Whether a value may be a pivot in column: at least THRESHOLD of the
  // column's largest entry. largest_ bounds that from above (raised as
  // entries grow, not lowered as they cancel), so only a doubtful case
  // scans the column.
  bool stable(double value, std::uint32_t column) {
    const double v = std::fabs(value);
    if (v >= THRESHOLD * largest_[column]) return true;
    double largest = 0;
    budget_ -= static_cast<double>(columns_[column].size());
    for (std::uint32_t r : columns_[column]) largest = std::max(largest, std::fabs(this->value(r, column)));
    largest_[column] = largest;
    return v >= THRESHOLD * largest;
  }

  // ---- the pivot search ----
  bool choose(std::uint32_t& best_row, std::uint32_t& best_column) {
    std::size_t best = std::numeric_limits<std::size_t>::max();
    std::size_t lines = 0;
    const std::size_t top = std::max(row_buckets_.max_count(), column_buckets_.max_count());
    for (std::size_t k = 1; k <= top; ++k) {
      if (k <= column_buckets_.max_count())
        for (std::uint32_t c = column_buckets_.first(k); c != CountBuckets::NONE; c = column_buckets_.next(c)) {
          budget_ -= static_cast<double>(columns_[c].size());
          for (std::uint32_t r : columns_[c]) {
            const std::size_t cost = (rows_[r].size() - 1) * (k - 1);
            if (cost < best && stable(value(r, c), c)) best = cost, best_row = r, best_column = c;
          }
          if (best == 0 || ++lines >= SEARCH_LINES) return true;
        }
      if (k <= row_buckets_.max_count())
        for (std::uint32_t r = row_buckets_.first(k); r != CountBuckets::NONE; r = row_buckets_.next(r)) {
          // Its columns from the shortest: the first stable one is the
          // row's best, and the long columns are never scanned.
          budget_ -= static_cast<double>(rows_[r].size());
          by_length_.assign(rows_[r].begin(), rows_[r].end());
          std::sort(by_length_.begin(), by_length_.end(), [this](const SparseEntry& a, const SparseEntry& b) {
            return columns_[a.column].size() < columns_[b.column].size();
          });
          for (const SparseEntry& e : by_length_) {
            const std::size_t cost = (k - 1) * (columns_[e.column].size() - 1);
            if (cost >= best) break;
            if (stable(e.value, e.column)) {
              best = cost, best_row = r, best_column = e.column;
              break;
            }
          }
          if (best == 0 || (++lines >= SEARCH_LINES && best != std::numeric_limits<std::size_t>::max())) return true;
        }
      // Every row and column not yet looked at has more than k entries.
      if (best <= k * k) return true;
    }
    return best != std::numeric_limits<std::size_t>::max();
  }

  // ---- one elimination step ----
  void eliminate(std::uint32_t pivot_row, std::uint32_t column) {
    std::vector<std::uint32_t> targets;
    for (std::uint32_t r : columns_[column])
      if (r != pivot_row) targets.push_back(r);
    const double pivot = value(pivot_row, column);
    for (std::uint32_t r : targets) subtract(r, pivot_row, column, value(r, column) / pivot);
    for (const SparseEntry& e : rows_[pivot_row]) {
      unlink(pivot_row, e);
      if (e.column != column) refile_column(e.column);
    }
    row_buckets_.remove(pivot_row);
    pivoted_[column] = true;
    column_buckets_.remove(column);
    pivots_.push_back({pivot_row, column});
  }

  // row -= factor * pivot_row, with the pivot's column removed exactly and
  // entries that cancel to within tiny dropped.
  void subtract(std::uint32_t row, std::uint32_t pivot_row, std::uint32_t column, double factor) {
    const SparseRow& p = rows_[pivot_row];
    SparseRow& old = rows_[row];
    // Built in a spare row that takes the old one's storage after: no
    // allocation once the spare is large enough.
    SparseRow& merged = spare_;
    merged.clear();
    budget_ -= static_cast<double>(old.size() + p.size());
    std::size_t i = 0, j = 0;
    while (i < old.size() || j < p.size()) {
      const bool from_old = j == p.size() || (i < old.size() && old[i].column <= p[j].column);
      const bool from_pivot = i == old.size() || (j < p.size() && p[j].column <= old[i].column);
      SparseEntry e = from_old ? old[i] : SparseEntry{p[j].column, 0, 0.0};
      if (from_pivot) e.value -= factor * p[j].value;
      const bool keep = e.column != column && std::fabs(e.value) > tiny_;
      if (from_old && !keep) unlink(row, old[i]);
      if (!from_old && keep) link(row, e);
      if (keep) {
        largest_[e.column] = std::max(largest_[e.column], std::fabs(e.value));
        merged.push_back(e);
      }
      if (from_old != keep) refile_column(e.column);
      i += from_old;
      j += from_pivot;
    }
    old.swap(merged);
    if (old.empty()) row_buckets_.remove(row);
    else row_buckets_.move(row, static_cast<std::uint32_t>(old.size()));
  }

  // ---- the null space ----
  // For each column without a pivot, 1 there, 0 at the others, and the
  // pivot columns from the pivot rows, last pivot first.
  std::vector<std::vector<double>> back_substitute() const {
    std::vector<std::vector<double>> basis;
    for (std::uint32_t free = 0; free < columns_.size(); ++free) {
      if (pivoted_[free]) continue;
      std::vector<double> w(columns_.size(), 0.0);
      w[free] = 1.0;
      for (auto p = pivots_.rbegin(); p != pivots_.rend(); ++p) {
        double sum = 0, pivot = 0;
        for (const SparseEntry& e : rows_[p->row]) {
          if (e.column == p->column) pivot = e.value;
          else sum += e.value * w[e.column];
        }
        w[p->column] = -sum / pivot;
      }
      basis.push_back(std::move(w));
    }
    return basis;
  }

  struct Pivot {
    std::uint32_t row, column;
  };
  std::vector<SparseRow> rows_;  // a pivot row stays as it was when chosen
  double tiny_;
  double& budget_;
  std::vector<std::vector<std::uint32_t>> columns_;  // rows not yet pivots with an entry there
  std::vector<bool> pivoted_;
  std::vector<double> largest_;  // per column, at least its largest entry's magnitude
  CountBuckets row_buckets_, column_buckets_;  // rows and columns not yet pivots, by entries
  std::vector<Pivot> pivots_;
  SparseRow by_length_;  // the pivot search's scratch
  SparseRow spare_;      // subtract()'s
};

}  // namespace

std::optional<std::vector<std::vector<double>>> null_space_basis(std::vector<SparseRow> rows, std::size_t columns,
                                                                 double tiny, double& budget) {
  return Elimination(std::move(rows), columns, tiny, budget).null_space();
}

}  // namespace mech::detail
