// Items 0 .. size-1, each filed under a count, with the items of one count
// in a doubly linked list: filing, moving and removing are O(1), and the
// items of the smallest counts are found without sorting. The pivot search
// of a sparse elimination keeps its rows and columns this way.
#pragma once

#include <cstdint>
#include <vector>

namespace mech::detail {

class CountBuckets {
 public:
  static constexpr std::uint32_t NONE = UINT32_MAX;

  // Every item starts unfiled; counts run from 0 to max_count.
  CountBuckets(std::size_t size, std::size_t max_count)
      : head_(max_count + 1, NONE), next_(size, NONE), prev_(size, NONE), count_(size, NONE) {}

  void file(std::uint32_t item, std::uint32_t count) {
    count_[item] = count;
    prev_[item] = NONE;
    next_[item] = head_[count];
    if (next_[item] != NONE) prev_[next_[item]] = item;
    head_[count] = item;
  }
  void remove(std::uint32_t item) {
    if (count_[item] == NONE) return;
    if (prev_[item] != NONE) next_[prev_[item]] = next_[item];
    else head_[count_[item]] = next_[item];
    if (next_[item] != NONE) prev_[next_[item]] = prev_[item];
    count_[item] = NONE;
  }
  void move(std::uint32_t item, std::uint32_t count) {
    remove(item);
    file(item, count);
  }

  std::size_t max_count() const { return head_.size() - 1; }
  // The first item filed under count and the one after item in its list;
  // NONE at the end.
  std::uint32_t first(std::size_t count) const { return head_[count]; }
  std::uint32_t next(std::uint32_t item) const { return next_[item]; }

 private:
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> next_, prev_, count_;
};

}  // namespace mech::detail
