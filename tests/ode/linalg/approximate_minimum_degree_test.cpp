// The approximate minimum-degree ordering: a permutation on every shape, a
// fill close to the exact ordering's on shapes whose best fill is known or
// measured, a sparse solve under it that gives back the solution a random
// system was made from, and the size beyond which the sparse LU takes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "ode/linalg/approximate_minimum_degree.hpp"
#include "ode/linalg/sparse_lu.hpp"

namespace {

using ode::linalg::approximate_minimum_degree_order;
using ode::linalg::minimum_degree_order;
using ode::linalg::SparseLu;
using ode::linalg::SparsePattern;
using ode::linalg::SparsePosition;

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

// Numbered at random, so that the natural order tells the ordering nothing.
std::vector<std::uint32_t> shuffled_labels(std::size_t n, unsigned seed) {
  std::vector<std::uint32_t> label(n);
  std::iota(label.begin(), label.end(), 0u);
  std::shuffle(label.begin(), label.end(), std::mt19937(seed));
  return label;
}

Shape chain(std::uint32_t n) {
  const auto label = shuffled_labels(n, 3);
  Shape s{"chain", n, {}};
  for (std::uint32_t i = 0; i + 1 < n; ++i) link(s.positions, label[i], label[i + 1]);
  return s;
}

Shape arrow(std::uint32_t n, std::uint32_t hub) {
  Shape s{"arrow at " + std::to_string(hub), n, {}};
  for (std::uint32_t i = 0; i < n; ++i)
    if (i != hub) link(s.positions, hub, i);
  return s;
}

Shape grid(std::uint32_t side) {
  const auto label = shuffled_labels(std::size_t{side} * side, 5);
  Shape s{"grid " + std::to_string(side) + "x" + std::to_string(side), std::size_t{side} * side, {}};
  for (std::uint32_t r = 0; r < side; ++r)
    for (std::uint32_t c = 0; c < side; ++c) {
      if (c + 1 < side) link(s.positions, label[r * side + c], label[r * side + c + 1]);
      if (r + 1 < side) link(s.positions, label[r * side + c], label[(r + 1) * side + c]);
    }
  return s;
}

// A chain with cross-links at random, one-sided entries among them, as a
// mechanism's Jacobian has.
Shape linked_chain(std::uint32_t n, std::size_t links, unsigned seed) {
  Shape s{"chain with " + std::to_string(links) + " cross-links", n, {}};
  for (std::uint32_t i = 0; i + 1 < n; ++i) link(s.positions, i, i + 1);
  std::mt19937 gen(seed);
  std::uniform_int_distribution<std::uint32_t> any(0, n - 1);
  for (std::size_t k = 0; k < links; ++k) s.positions.push_back({any(gen), any(gen)});
  return s;
}

Shape blocks(std::uint32_t count, std::uint32_t size) {
  Shape s{"dense blocks", std::size_t{count} * size, {}};
  for (std::uint32_t b = 0; b < count; ++b)
    for (std::uint32_t i = 0; i < size; ++i)
      for (std::uint32_t j = 0; j < i; ++j) link(s.positions, b * size + i, b * size + j);
  return s;
}

std::vector<Shape> shapes() {
  return {{"empty", 0, {}},
          {"one row", 1, {}},
          {"diagonal only", 7, {}},
          chain(200),
          arrow(60, 0),
          arrow(60, 59),
          grid(20),
          linked_chain(600, 300, 11),
          linked_chain(1500, 3000, 12),
          blocks(10, 12)};
}

TEST(ApproximateMinimumDegree, IsAPermutation) {
  for (const Shape& s : shapes()) {
    SCOPED_TRACE(s.name);
    std::vector<std::uint32_t> order = approximate_minimum_degree_order(s.pattern());
    ASSERT_EQ(order.size(), s.n);
    std::sort(order.begin(), order.end());
    for (std::size_t k = 0; k < s.n; ++k) ASSERT_EQ(order[k], k);
  }
}

TEST(ApproximateMinimumDegree, FillIsCloseToTheExactOrderings) {
  // Observed ratios of the factors' entries, approximate over exact: 1 on
  // the chain, arrows and blocks, 0.98 on the grid, 1.006 and 1.012 on the
  // linked chains.
  for (const Shape& s : shapes()) {
    SCOPED_TRACE(s.name);
    const SparsePattern pattern = s.pattern();
    const std::size_t exact = SparseLu(pattern, minimum_degree_order(pattern)).factor_entries();
    const std::size_t approximate = SparseLu(pattern, approximate_minimum_degree_order(pattern)).factor_entries();
    EXPECT_LE(approximate, exact + exact / 10);
  }
  // Where the least fill is known: none on a chain and an arrow.
  for (const Shape& s : {chain(200), arrow(60, 0), arrow(60, 59), blocks(10, 12)}) {
    SCOPED_TRACE(s.name);
    const SparsePattern pattern = s.pattern();
    EXPECT_EQ(SparseLu(pattern, approximate_minimum_degree_order(pattern)).factor_entries(), pattern.entries());
  }
}

TEST(ApproximateMinimumDegree, SparseSolveUnderItGivesTheSolutionBack) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (const Shape& s : shapes()) {
    SCOPED_TRACE(s.name);
    const SparsePattern pattern = s.pattern();
    const std::size_t n = pattern.size();
    SparseLu lu(pattern, approximate_minimum_degree_order(pattern));
    // Off the diagonal at random, the diagonal dominant: minus A, as build()
    // takes d*I - A.
    std::vector<double> minus_a(pattern.entries());
    std::vector<double> row_sum(n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
      for (auto p = pattern.row_start()[i]; p < pattern.row_start()[i + 1]; ++p)
        if (pattern.columns()[p] != i) minus_a[p] = value(gen), row_sum[i] += std::fabs(minus_a[p]);
    for (std::size_t i = 0; i < n; ++i) minus_a[static_cast<std::size_t>(pattern.find(i, i))] = -(row_sum[i] + 1.0);
    std::vector<double> x(n), b(n, 0.0);
    for (double& xi : x) xi = value(gen);
    for (std::size_t i = 0; i < n; ++i)
      for (auto p = pattern.row_start()[i]; p < pattern.row_start()[i + 1]; ++p)
        b[i] -= minus_a[p] * x[pattern.columns()[p]];
    std::vector<double> values(lu.factor_entries()), work(lu.work_size());
    lu.build(minus_a.data(), 0.0, values.data());
    ASSERT_EQ(lu.factor(values.data(), work.data()), 0);
    lu.solve(values.data(), b.data(), work.data());
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(b[i], x[i], 1e-12) << "x[" << i << "]";
  }
}

TEST(ApproximateMinimumDegree, TakesOverFromTheExactOrderingBeyondTwoThousandRows) {
  for (const std::uint32_t n : {2000u, 2001u}) {
    const Shape s = linked_chain(n, n / 2, 13);
    const SparsePattern pattern = s.pattern();
    const auto expected = n > 2000 ? approximate_minimum_degree_order(pattern) : minimum_degree_order(pattern);
    const auto other = n > 2000 ? minimum_degree_order(pattern) : approximate_minimum_degree_order(pattern);
    ASSERT_NE(expected, other) << "n = " << n << ": the two orderings must differ for this check to tell";
    EXPECT_EQ(SparseLu(pattern).order(), expected) << "n = " << n;
  }
}

}  // namespace
