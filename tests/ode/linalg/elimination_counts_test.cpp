// The counts of a sparse LU worked out from the elimination tree against
// those of the elimination walked entry by entry (the sparse LU's own):
// equal on symmetric patterns of many shapes under several orderings; on
// one-sided patterns equal to the walk of the pattern made symmetric, and
// never below the walk of the pattern itself. Also: a structure refused
// before its walk ends, which reports the counts it was refused by.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "ode/linalg/elimination_counts.hpp"
#include "ode/linalg/sparse_lu.hpp"

namespace {

using ode::linalg::SparseLu;
using ode::linalg::SparsePattern;
using ode::linalg::SparsePosition;
using ode::linalg::symmetric_elimination_counts;

struct Shape {
  std::string name;
  std::size_t n;
  std::vector<SparsePosition> positions;
  SparsePattern pattern() const { return SparsePattern(n, positions.data(), positions.size()); }
};

void link(std::vector<SparsePosition>& p, std::uint32_t i, std::uint32_t j) {
  p.push_back({i, j});
  p.push_back({j, i});
}

Shape random_shape(std::uint32_t n, std::size_t entries, bool symmetric, unsigned seed) {
  Shape s{std::string(symmetric ? "symmetric" : "one-sided") + " random " + std::to_string(n) + " with " +
              std::to_string(entries),
          n,
          {}};
  std::mt19937 gen(seed);
  std::uniform_int_distribution<std::uint32_t> any(0, n - 1);
  for (std::size_t e = 0; e < entries; ++e) {
    const std::uint32_t i = any(gen), j = any(gen);
    if (symmetric) link(s.positions, i, j);
    else s.positions.push_back({i, j});
  }
  return s;
}

Shape chain_with_links(std::uint32_t n, std::size_t links, bool symmetric, unsigned seed) {
  Shape s = random_shape(n, links, symmetric, seed);
  s.name = std::string(symmetric ? "symmetric" : "one-sided") + " chain " + std::to_string(n) + " with " +
           std::to_string(links) + " links";
  for (std::uint32_t i = 0; i + 1 < n; ++i) link(s.positions, i, i + 1);
  return s;
}

Shape arrow(std::uint32_t n, std::uint32_t hub) {
  Shape s{"arrow at " + std::to_string(hub), n, {}};
  for (std::uint32_t i = 0; i < n; ++i)
    if (i != hub) link(s.positions, hub, i);
  return s;
}

Shape grid(std::uint32_t side) {
  Shape s{"grid " + std::to_string(side), std::size_t{side} * side, {}};
  for (std::uint32_t r = 0; r < side; ++r)
    for (std::uint32_t c = 0; c < side; ++c) {
      if (c + 1 < side) link(s.positions, r * side + c, r * side + c + 1);
      if (r + 1 < side) link(s.positions, r * side + c, (r + 1) * side + c);
    }
  return s;
}

Shape dense(std::uint32_t n) {
  Shape s{"dense " + std::to_string(n), n, {}};
  for (std::uint32_t i = 0; i < n; ++i)
    for (std::uint32_t j = 0; j < n; ++j) s.positions.push_back({i, j});
  return s;
}

// Separate pieces: a forest, not one tree.
Shape pieces() {
  Shape s{"pieces", 90, {}};
  for (std::uint32_t b = 0; b < 9; ++b)
    for (std::uint32_t i = 1; i < 10; i += 2) link(s.positions, b * 10, b * 10 + i);
  return s;
}

std::vector<Shape> symmetric_shapes() {
  return {{"empty", 0, {}},
          {"one row", 1, {}},
          {"diagonal only", 9, {}},
          chain_with_links(300, 0, true, 1),
          arrow(50, 0),
          arrow(50, 49),
          grid(15),
          dense(12),
          pieces(),
          random_shape(40, 30, true, 2),
          random_shape(200, 400, true, 3),
          random_shape(500, 600, true, 4),
          chain_with_links(800, 400, true, 5)};
}

std::vector<Shape> one_sided_shapes() {
  return {random_shape(60, 90, false, 6), random_shape(300, 700, false, 7), chain_with_links(600, 300, false, 8),
          chain_with_links(400, 1200, false, 9)};
}

enum class Ordering { minimum_degree, natural, reversed, random };

std::vector<std::uint32_t> order_of(Ordering o, const SparsePattern& pattern, unsigned seed) {
  const std::size_t n = pattern.size();
  if (o == Ordering::minimum_degree) return SparseLu(pattern).order();
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  if (o == Ordering::reversed) std::reverse(order.begin(), order.end());
  if (o == Ordering::random) std::shuffle(order.begin(), order.end(), std::mt19937(seed));
  return order;
}

const Ordering orderings[] = {Ordering::minimum_degree, Ordering::natural, Ordering::reversed, Ordering::random};

TEST(EliminationCounts, EqualTheWalkedEliminationOnSymmetricPatterns) {
  for (const Shape& s : symmetric_shapes())
    for (const Ordering o : orderings) {
      SCOPED_TRACE(s.name + ", ordering " + std::to_string(static_cast<int>(o)));
      const SparsePattern pattern = s.pattern();
      const std::vector<std::uint32_t> order = order_of(o, pattern, 17);
      const SparseLu walked(pattern, order);
      const auto counts = symmetric_elimination_counts(pattern, order);
      EXPECT_EQ(counts.factor_entries, walked.factor_entries());
      EXPECT_EQ(counts.updates, walked.updates());
    }
}

TEST(EliminationCounts, OfAOneSidedPatternAreThoseOfItsSymmetricSumAndBoundItsOwn) {
  for (const Shape& s : one_sided_shapes())
    for (const Ordering o : orderings) {
      SCOPED_TRACE(s.name + ", ordering " + std::to_string(static_cast<int>(o)));
      const SparsePattern pattern = s.pattern();
      const std::vector<std::uint32_t> order = order_of(o, pattern, 19);
      Shape both = s;
      for (const SparsePosition& p : s.positions) both.positions.push_back({p.column, p.row});
      const SparseLu walked(pattern, order), walked_both(both.pattern(), order);
      // The bound must tell these apart, or it would not be tested as a bound.
      ASSERT_LT(walked.factor_entries(), walked_both.factor_entries());
      const auto counts = symmetric_elimination_counts(pattern, order);
      EXPECT_EQ(counts.factor_entries, walked_both.factor_entries());
      EXPECT_EQ(counts.updates, walked_both.updates());
      EXPECT_GE(counts.updates, walked.updates());
    }
}

TEST(EliminationCounts, AStructureRefusedBeforeItsWalkEndsReportsTheBoundsItWasRefusedBy) {
  // A dense 800 in its natural order: n^2 entries, (n-1) n (2n-1) / 6
  // updates (1.7e8, past what is walked to the end whatever the limit).
  const std::size_t n = 800;
  const Shape s = dense(n);
  const SparsePattern pattern = s.pattern();
  std::vector<std::uint32_t> natural(n);
  std::iota(natural.begin(), natural.end(), 0u);
  const std::size_t updates = (n - 1) * n * (2 * n - 1) / 6;
  const SparseLu refused(pattern, natural, 1'000'000);
  EXPECT_FALSE(refused.made());
  EXPECT_FALSE(refused.fits());
  EXPECT_FALSE(refused.counts_exact());
  EXPECT_EQ(refused.factor_entries(), n * n);
  EXPECT_EQ(refused.updates(), updates);
  // The numbers of one factorisation and a four-byte index an update at least.
  EXPECT_GE(refused.bytes_needed(), (2 * n * n + 2 * n) * sizeof(double) + updates * sizeof(std::uint32_t));
  // Counted without a limit, walked to the end: the same.
  const SparseLu counted(pattern, natural, static_cast<std::size_t>(-1), SparseLu::Keep::counts);
  EXPECT_TRUE(counted.counts_exact());
  EXPECT_TRUE(counted.fits());
  EXPECT_FALSE(counted.made());
  EXPECT_EQ(counted.updates(), updates);
  EXPECT_EQ(counted.factor_entries(), n * n);
}

}  // namespace
