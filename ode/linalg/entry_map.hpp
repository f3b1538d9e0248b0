// Where each entry (i, j) of an n-by-n matrix lives in the storage of one of
// the linear systems (ode/linalg/dense_system.hpp, band_system.hpp), 0-based:
//   dense  column-major: (i, j) at i + j*ld, ld >= n
//   band   lower sub- and upper super-diagonals, LAPACK's band layout:
//          (i, j) at (upper + i - j) + j*ld for -upper <= i - j <= lower,
//          ld >= lower + upper + 1; the entries outside the band are not
//          stored.
//   sparse the entries of a pattern only, row by row (SparsePattern in
//          sparse_lu.hpp): (i, j) at the pattern's offset of it; the
//          entries outside the pattern are not stored.
// A matrix J0 + U V^T with a low-rank part (linear_system.hpp) keeps J0
// in one of these and, after it (from storage_size() on), U's p columns of
// n and then V's: J0's entries live where they live without the part.
// This is the one place that tells the storages apart: whoever writes a
// matrix asks the map, never the storage's kind.
#pragma once

#include <cstddef>

#include "ode/linalg/sparse_lu.hpp"

namespace ode::linalg {

class EntryMap {
 public:
  static EntryMap dense(std::size_t n, std::size_t ld) { return EntryMap(n, ld, -1, -1); }
  static EntryMap band(std::size_t n, int lower, int upper, std::size_t ld) {
    return EntryMap(n, ld, lower, upper);
  }
  // pattern: kept by reference, it outlives the map.
  static EntryMap sparse(const SparsePattern& pattern) {
    EntryMap map(pattern.size(), 0, -1, -1);
    map.sparse_ = &pattern;
    return map;
  }
  // The widths as a caller spells them: lower < 0 is dense.
  static EntryMap from_widths(std::size_t n, std::size_t ld, int lower, int upper) {
    return EntryMap(n, ld, lower, upper);
  }

  std::size_t size() const { return n_; }
  std::size_t leading_dimension() const { return ld_; }
  // Reals the storage of J0 spans: ld per column.
  std::size_t storage_size() const { return sparse_ ? sparse_->entries() : ld_ * n_; }

  // The same entries with a low-rank part of `rank` terms after them.
  EntryMap with_low_rank(std::size_t rank) const {
    EntryMap map = *this;
    map.rank_ = rank;
    return map;
  }
  // p, the terms of the low-rank part (0: none); U at storage_size(), V at
  // low_rank_rows().
  std::size_t low_rank() const { return rank_; }
  std::size_t low_rank_columns() const { return storage_size(); }
  std::size_t low_rank_rows() const { return storage_size() + n_ * rank_; }

  // The entry (i, j) in data, or *sink when the storage does not hold it.
  template <class T>
  T& at(T* data, T* sink, std::size_t i, std::size_t j) const {
    if (sparse_) {
      const long at = sparse_->find(i, j);
      return at < 0 ? *sink : data[at];
    }
    const long d = static_cast<long>(i) - static_cast<long>(j);
    if (lower_ < 0) return data[i + j * ld_];
    if (d > lower_ || -d > upper_) return *sink;
    return data[static_cast<std::size_t>(upper_ + d) + j * ld_];
  }
  bool holds(std::size_t i, std::size_t j) const {
    if (sparse_) return sparse_->find(i, j) >= 0;
    const long d = static_cast<long>(i) - static_cast<long>(j);
    return lower_ < 0 || (d <= lower_ && -d <= upper_);
  }
  // The storage offset of an entry it holds.
  std::size_t offset(std::size_t i, std::size_t j) const {
    if (sparse_) return static_cast<std::size_t>(sparse_->find(i, j));
    if (lower_ < 0) return i + j * ld_;
    return static_cast<std::size_t>(upper_ + static_cast<long>(i) - static_cast<long>(j)) + j * ld_;
  }
  // True when every entry (i, j) is at i + j*ld: offsets a model worked out
  // for that layout beforehand are good here.
  bool column_major(std::size_t ld) const { return !sparse_ && lower_ < 0 && ld_ == ld; }
  // True when every entry lives where it lives in `other`: offsets worked
  // out with one map are good in the other (a low-rank part after them
  // moves none).
  bool same_layout(const EntryMap& other) const {
    return n_ == other.n_ && ld_ == other.ld_ && lower_ == other.lower_ && upper_ == other.upper_ &&
           sparse_ == other.sparse_;
  }

  // The rows column j holds: first_row(j) .. last_row(j).
  std::size_t first_row(std::size_t j) const {
    if (sparse_) return sparse_->first_row(j);
    const long jl = static_cast<long>(j), reach = lower_ < 0 ? static_cast<long>(n_) : upper_;
    return static_cast<std::size_t>(jl - reach > 0 ? jl - reach : 0);
  }
  std::size_t last_row(std::size_t j) const {
    if (sparse_) return sparse_->last_row(j);
    const long jl = static_cast<long>(j), reach = lower_ < 0 ? static_cast<long>(n_) : lower_;
    const long bottom = static_cast<long>(n_) - 1;
    return static_cast<std::size_t>(jl + reach < bottom ? jl + reach : bottom);
  }
  // The row of the entry at a storage offset (in the low-rank part, of
  // U's or V's entry there).
  long row_at(std::size_t offset) const {
    if (offset >= storage_size()) return static_cast<long>((offset - storage_size()) % n_);
    if (sparse_) return sparse_->row_at(offset);
    const long ld = static_cast<long>(ld_);
    if (lower_ < 0) return static_cast<long>(offset) % ld;
    const long col = static_cast<long>(offset) / ld, row = static_cast<long>(offset) % ld;
    return col + row - upper_;
  }

  // Banded: the widths; dense and sparse: -1 for both.
  bool banded() const { return lower_ >= 0; }
  int lower() const { return lower_; }
  int upper() const { return upper_; }

 private:
  EntryMap(std::size_t n, std::size_t ld, int lower, int upper)
      : n_(n), ld_(ld), lower_(lower < 0 ? -1 : lower), upper_(lower < 0 ? -1 : upper) {}

  std::size_t n_, ld_;
  int lower_, upper_;  // lower_ < 0: dense (or sparse)
  const SparsePattern* sparse_ = nullptr;
  std::size_t rank_ = 0;
};

}  // namespace ode::linalg
