#include "ode/linalg/approximate_minimum_degree.hpp"

#include <algorithm>
#include <cstddef>

namespace ode::linalg {

namespace {

using Index = std::uint32_t;
constexpr Index none = static_cast<Index>(-1);

// A binary heap of the live variables by (degree bound, index), with each
// variable's place in it, so a changed bound moves it in O(log n).
class DegreeHeap {
 public:
  explicit DegreeHeap(std::size_t n) : heap_(n), place_(n, none), key_(n, 0) {}

  bool empty() const { return size_ == 0; }
  void push(Index v, Index degree) {
    key_[v] = degree;
    place_[v] = static_cast<Index>(size_);
    heap_[size_++] = v;
    up(place_[v]);
  }
  Index pop() {
    const Index top = heap_[0];
    remove(top);
    return top;
  }
  void remove(Index v) {
    const Index at = place_[v];
    place_[v] = none;
    if (at == --size_) return;
    const Index moved = heap_[size_];
    heap_[at] = moved;
    place_[moved] = at;
    up(at);
    down(place_[moved]);
  }
  void change(Index v, Index degree) {
    key_[v] = degree;
    up(place_[v]);
    down(place_[v]);
  }
  Index degree(Index v) const { return key_[v]; }

 private:
  bool before(Index a, Index b) const { return key_[a] != key_[b] ? key_[a] < key_[b] : a < b; }
  void swap(Index i, Index j) {
    std::swap(heap_[i], heap_[j]);
    place_[heap_[i]] = i;
    place_[heap_[j]] = j;
  }
  void up(Index i) {
    while (i > 0 && before(heap_[i], heap_[(i - 1) / 2])) swap(i, (i - 1) / 2), i = (i - 1) / 2;
  }
  void down(Index i) {
    for (;;) {
      Index best = i;
      const std::size_t l = 2 * std::size_t{i} + 1, r = l + 1;
      if (l < size_ && before(heap_[l], heap_[best])) best = static_cast<Index>(l);
      if (r < size_ && before(heap_[r], heap_[best])) best = static_cast<Index>(r);
      if (best == i) return;
      swap(i, best);
      i = best;
    }
  }

  std::vector<Index> heap_, place_, key_;
  std::size_t size_ = 0;
};

enum class Kind : char { variable, element, gone };

}  // namespace

std::vector<std::uint32_t> approximate_minimum_degree_order(const SparsePattern& pattern) {
  const std::size_t n = pattern.size();
  std::vector<Index> order;
  order.reserve(n);
  if (n == 0) return order;

  // Every node's list lives in one array: a variable's elements first
  // (element_count of them), then its variable neighbours; an element's
  // variables. A new element is written after the last list; when it would
  // not fit the live lists are moved to the front, which always makes room,
  // since absorption keeps the live total within A's off-diagonal entries.
  std::vector<Index> start(n), length(n, 0), element_count(n, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (Index p = pattern.row_start()[i]; p < pattern.row_start()[i + 1]; ++p) {
      const Index j = pattern.columns()[p];
      if (j != i) ++length[i], ++length[j];
    }
  std::size_t total = 0;
  for (std::size_t i = 0; i < n; ++i) start[i] = static_cast<Index>(total), total += length[i];
  std::vector<Index> lists(total + 2 * n);
  std::fill(length.begin(), length.end(), 0);
  for (std::size_t i = 0; i < n; ++i)
    for (Index p = pattern.row_start()[i]; p < pattern.row_start()[i + 1]; ++p) {
      const Index j = pattern.columns()[p];
      if (j == i) continue;
      lists[start[i] + length[i]++] = j;
      lists[start[j] + length[j]++] = static_cast<Index>(i);
    }
  // A + A^T holds (i, j) twice when A holds both: keep one of each.
  std::vector<Index> stamp(n, none);
  for (std::size_t i = 0; i < n; ++i) {
    Index kept = 0;
    for (Index q = 0; q < length[i]; ++q) {
      const Index j = lists[start[i] + q];
      if (stamp[j] == i) continue;
      stamp[j] = static_cast<Index>(i);
      lists[start[i] + kept++] = j;
    }
    length[i] = kept;
  }
  std::size_t free_at = total;

  std::vector<Kind> kind(n, Kind::variable);
  DegreeHeap heap(n);
  for (std::size_t i = 0; i < n; ++i) heap.push(static_cast<Index>(i), length[i]);

  // outside[e]: of element e, the variables not in the newest element
  // (valid where seen[e] is the step's number).
  std::vector<Index> outside(n, 0), seen(n, none), live(n);
  std::fill(stamp.begin(), stamp.end(), none);

  auto compact = [&] {
    std::size_t count = 0;
    for (std::size_t v = 0; v < n; ++v)
      if (kind[v] != Kind::gone && length[v] > 0) live[count++] = static_cast<Index>(v);
    std::sort(live.begin(), live.begin() + static_cast<std::ptrdiff_t>(count),
              [&](Index a, Index b) { return start[a] < start[b]; });
    std::size_t to = 0;
    for (std::size_t c = 0; c < count; ++c) {
      const Index v = live[c];
      const Index* from = lists.data() + start[v];
      std::copy(from, from + length[v], lists.data() + to);
      start[v] = static_cast<Index>(to);
      to += length[v];
    }
    free_at = to;
  };

  for (Index step = 0; !heap.empty(); ++step) {
    const Index p = heap.pop();
    const std::size_t remaining = n - order.size() - 1;
    order.push_back(p);
    // The new element: the variables of p's elements and p's own neighbours,
    // at most all the variables left (a bound that holds whatever the degree
    // estimates; the room it asks for costs no more compactions measurably).
    if (free_at + remaining > lists.size()) compact();
    const Index element_start = static_cast<Index>(free_at);
    Index size = 0;
    stamp[p] = step;
    for (Index q = 0; q < length[p]; ++q) {
      const Index e = lists[start[p] + q];
      if (q < element_count[p]) {
        for (Index r = 0; r < length[e]; ++r) {
          const Index i = lists[start[e] + r];
          if (kind[i] == Kind::variable && stamp[i] != step) stamp[i] = step, lists[free_at + size++] = i;
        }
        kind[e] = Kind::gone;  // absorbed into p
        length[e] = 0;
      } else if (kind[e] == Kind::variable && stamp[e] != step) {
        stamp[e] = step, lists[free_at + size++] = e;
      }
    }
    kind[p] = Kind::element;
    start[p] = element_start;
    element_count[p] = 0;
    free_at += size;

    // Each member drops the absorbed elements and the neighbours the new
    // element now covers, and gains p; its degree bound is then counted.
    Index kept_members = 0;
    for (Index m = 0; m < size; ++m) {
      const Index i = lists[element_start + m];
      // The kept elements, then the kept neighbours, each moved forward in
      // place; at least one entry went (p itself or an element p absorbed),
      // which leaves the room for p among the elements.
      Index* list = lists.data() + start[i];
      Index elements = 0, to = 0;
      for (Index q = 0; q < element_count[i]; ++q)
        if (kind[list[q]] == Kind::element) list[to++] = list[q], ++elements;
      for (Index q = element_count[i]; q < length[i]; ++q)
        if (kind[list[q]] == Kind::variable && stamp[list[q]] != step) list[to++] = list[q];
      list[to] = list[elements];
      list[elements++] = p;
      ++to;
      element_count[i] = elements;
      length[i] = to;
      if (elements == 1 && to == 1) {
        // Tied to p alone: indistinguishable from it, eliminated with it.
        heap.remove(i);
        kind[i] = Kind::gone;
        length[i] = 0;
        order.push_back(i);
        continue;
      }
      lists[element_start + kept_members++] = i;
    }
    size = kept_members;
    length[p] = size;
    if (size == 0) kind[p] = Kind::gone;

    // |L_e \ L_p| for every element e a member belongs to: each member found
    // in it takes one from its size.
    for (Index m = 0; m < size; ++m) {
      const Index i = lists[element_start + m];
      for (Index q = 0; q + 1 < element_count[i]; ++q) {
        const Index e = lists[start[i] + q];
        if (e == p) continue;
        if (seen[e] != step) seen[e] = step, outside[e] = length[e];
        --outside[e];
      }
    }
    for (Index m = 0; m < size; ++m) {
      const Index i = lists[element_start + m];
      std::size_t degree = (length[i] - element_count[i]) + (size - 1);
      for (Index q = 0; q < element_count[i]; ++q) {
        const Index e = lists[start[i] + q];
        if (e != p) degree += outside[e];
      }
      degree = std::min({degree, std::size_t{heap.degree(i)} + size - 1, n - order.size() - 1});
      heap.change(i, static_cast<Index>(degree));
    }
  }
  return order;
}

}  // namespace ode::linalg
