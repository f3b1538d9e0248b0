// Sparse LU factorisation without pivoting, for float and double, on a
// pattern fixed once: the structure (ordering, fill, the elimination
// schedule) is worked out by the constructor of SparseLu, and every
// factorisation and solve after it runs through flat index arrays in an
// order fixed there, allocating nothing.
//
// The matrix is A's pattern with the diagonal always added, the rows and
// columns renumbered by one permutation (the pivots stay on the diagonal).
// The ordering is a minimum-degree one on the pattern of A + A^T (fewest
// neighbours first, of equal counts the lowest index), which keeps the fill
// small, or beyond a few thousand rows the approximate one
// (approximate_minimum_degree.hpp), whose cost does not grow with the square
// of the size; an ordering given by the caller replaces it.
//
// Rounding rule, the dense LU's (dense_lu.hpp) on the renumbered matrix when
// it exchanges no rows: every element of the factors is its element of A
// minus the products l(i,k)*u(k,j), subtracted one at a time in increasing k,
// every product and difference rounded (no fused multiply-add); a multiplier
// is the element times its pivot's reciprocal, or divided by a pivot below
// the smallest normal number. The solve subtracts in increasing k forward and
// decreasing k backward and divides by the pivots. Products of structural
// zeros are left out, which changes no value (at most the sign of a zero).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ode::linalg {

// One structural non-zero (row, column), 0-based.
struct SparsePosition {
  std::uint32_t row, column;
};

// Where each entry of the matrix A lives in its compressed storage: row by
// row, the columns of a row ascending (the diagonal always among them).
class SparsePattern {
 public:
  SparsePattern() = default;
  // positions: any order, repeats allowed; those outside 0 .. n-1 are left
  // out (fits() tells whether there were any).
  SparsePattern(std::size_t n, const SparsePosition* positions, std::size_t count);

  static bool fits(std::size_t n, const SparsePosition* positions, std::size_t count);

  std::size_t size() const { return n_; }
  std::size_t entries() const { return columns_.size(); }
  // The storage offset of (i, j), or -1 when the pattern does not hold it.
  long find(std::size_t i, std::size_t j) const;
  long row_at(std::size_t offset) const;
  // The rows that column j holds lie in first_row(j) .. last_row(j).
  std::size_t first_row(std::size_t j) const { return first_row_[j]; }
  std::size_t last_row(std::size_t j) const { return last_row_[j]; }

  const std::uint32_t* row_start() const { return row_start_.data(); }
  const std::uint32_t* columns() const { return columns_.data(); }

 private:
  std::size_t n_ = 0;
  std::vector<std::uint32_t> row_start_;  // n + 1
  std::vector<std::uint32_t> columns_;    // entries()
  std::vector<std::uint32_t> first_row_, last_row_;
};

// The structure of one pattern's factors and the schedule that makes them.
//
// Before the fill is walked (a walk whose cost is that of the updates it
// counts), its size is bounded by the counts of A + A^T
// (elimination_counts.hpp), worked out in time near linear in A's entries:
// a structure the bound shows to fit is walked and made; one that may not
// is walked only as far as it could still fit, and when it does not, its
// counts and bytes are the bound's (counts_exact() is false).
class SparseLu {
 public:
  // What is made of a structure that fits: the schedule a factorisation
  // runs, or its counts only (for a report; made() is then false).
  enum class Keep { schedule, counts };

  // order, when not empty: order[k] is the row (and column) of A that comes
  // k-th, a permutation of 0 .. n-1; else the (approximate) minimum-degree ordering.
  // byte_limit: the schedule is not stored when the structure and the
  // numbers of one factorisation would take more (bytes_needed() says how
  // many; made() is then false and the structure must not be used).
  SparseLu(SparsePattern pattern, const std::vector<std::uint32_t>& order = {},
           std::size_t byte_limit = static_cast<std::size_t>(-1), Keep keep = Keep::schedule);

  // True when the schedule was stored: the structure can factorise.
  bool made() const { return made_; }
  // False when the structure was refused for its size.
  bool fits() const { return bytes_needed_ == 0; }
  // Of a refused structure: the bytes it and its numbers would have taken.
  std::size_t bytes_needed() const { return bytes_needed_; }
  // False when factor_entries(), updates() and bytes_needed() are the upper
  // bounds of A + A^T, the structure being refused before its walk ended.
  bool counts_exact() const { return counts_exact_; }

  const SparsePattern& pattern() const { return pattern_; }
  std::size_t size() const { return pattern_.size(); }
  // order()[k]: the row of A that is row k of the factors.
  const std::vector<std::uint32_t>& order() const { return order_; }
  // Reals of the factors (L and U together, the unit diagonal of L not
  // stored; of a refused structure too) and the work a factor() and
  // solve() need beside them.
  std::size_t factor_entries() const { return factor_entries_; }
  std::size_t work_size() const { return 2 * size(); }
  // Multiply-subtracts of one factorisation (of a refused structure too).
  std::size_t updates() const { return updates_; }

  // The renumbered matrix's entry (i, j) in the factors' storage, or -1.
  long factor_offset(std::size_t i, std::size_t j) const;

  // lu = d*I - A in the factors' layout (a: A in the pattern's storage),
  // the shift added in double; the fill cleared.
  template <class Real>
  void build(const Real* a, double d, Real* lu) const noexcept;
  // Factorises in place; work: work_size() Reals. Returns 0, or k+1 for the
  // first step k whose pivot is zero or not finite (the factorisation stops
  // there).
  template <class Real>
  int factor(Real* lu, Real* work) const noexcept;
  // b in, the solution of A x = b out (in A's numbering).
  template <class Real>
  void solve(const Real* lu, Real* b, Real* work) const noexcept;
  // b in, the solution of A^T x = b out, with the same factors: the
  // renumbered A^T is U^T L^T, solved forward through U's rows as columns of
  // U^T, then backward through L's.
  template <class Real>
  void solve_transposed(const Real* lu, Real* b, Real* work) const noexcept;

 private:
  SparsePattern pattern_;
  std::vector<std::uint32_t> order_;        // k -> row of A
  std::vector<std::uint32_t> lu_start_;     // n + 1: row k's entries of the factors
  std::vector<std::uint32_t> lu_columns_;   // their columns, ascending
  std::vector<std::uint32_t> diagonal_;     // n: the offset of (k, k)
  std::vector<std::uint32_t> a_to_lu_;      // A's entry p is at lu offset a_to_lu_[p]
  std::vector<std::uint32_t> targets_;      // for each multiplier in storage order, the
                                            // offsets its pivot row's U entries update
  std::size_t factor_entries_ = 0;
  std::size_t updates_ = 0;
  std::size_t bytes_needed_ = 0;
  bool made_ = false;
  bool counts_exact_ = true;
};

// A minimum-degree ordering of the symmetric pattern of A + A^T: at each
// step the node with fewest neighbours in the elimination graph (the lowest
// index of equal counts) is eliminated and its neighbours joined.
std::vector<std::uint32_t> minimum_degree_order(const SparsePattern& pattern);

}  // namespace ode::linalg
