// dense_lu_factor and dense_lu_solve: known pivots and answers on scrambled
// well-conditioned systems, exact factors, the pivot rule, zero pivots, and
// the storage outside the matrix left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ode/linalg/dense_lu.hpp"
#include "tests/ode/linalg/matrices.hpp"
#include "tests/ode/linalg/textbook_lu.hpp"

namespace {

using linalg_test::Matrix;

template <class Real>
class DenseLu : public ::testing::Test {};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DenseLu, Reals);

constexpr std::size_t SIZES[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 20, 33, 50, 64, 100};

// Every size the solver meets, with a leading dimension equal to the order
// and one larger, whose extra rows hold NaN that nothing may read or write.
TYPED_TEST(DenseLu, ScrambledSystemsPivotAsExpectedAndSolveBack) {
  using Real = TypeParam;
  std::mt19937 gen(91);
  for (const std::size_t n : SIZES) {
    for (const std::size_t pad : {std::size_t{0}, std::size_t{3}}) {
      SCOPED_TRACE(testing::Message() << "n = " << n << ", ld = n + " << pad);
      auto s = linalg_test::scrambled<Real>(n, n + pad, n - 1, n - 1, n, gen);
      for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = n; i < n + pad; ++i) s.a(i, j) = std::numeric_limits<Real>::quiet_NaN();
      const auto x = linalg_test::random_vector<Real>(n, gen);
      auto b = linalg_test::times(s.a, x);

      std::vector<int> piv(n, -1);
      ASSERT_EQ(ode::linalg::dense_lu_factor(s.a.a.data(), n, n + pad, piv.data()), 0);
      EXPECT_EQ(piv, linalg_test::undoing_pivots(s.perm));
      ode::linalg::dense_lu_solve(s.a.a.data(), n, n + pad, piv.data(), b.data());
      EXPECT_LE(linalg_test::max_abs_difference(b, x), linalg_test::solve_tolerance<Real>(n));
      for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = n; i < n + pad; ++i) ASSERT_TRUE(std::isnan(s.a(i, j)));
    }
  }
}

// The factorisation works on panels of columns and special sizes, the solve
// on groups of columns; whatever the order of work, every element must end
// with the textbook elimination's and substitution's bits. Every order up to
// beyond a few panels, the solver's sizes, leading dimensions with a spare
// row, on matrices that exchange rows at most steps, that exchange none, that
// hold exact zeros, and that hold NaN and infinity (the pivot rule's
// corners). A NaN's sign and payload are no result: which operand's NaN an
// operation passes on is the processor's and the compiler's choice.
TYPED_TEST(DenseLu, SameBitsAsTheTextbookElimination) {
  using Real = TypeParam;
  std::mt19937 gen(41);
  std::uniform_real_distribution<double> entry(-1.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 99);
  const Real specials[] = {std::numeric_limits<Real>::quiet_NaN(), std::numeric_limits<Real>::infinity(),
                           -std::numeric_limits<Real>::infinity(), Real(0)};
  std::vector<std::size_t> sizes;
  for (std::size_t n = 1; n <= 40; ++n) sizes.push_back(n);
  for (const std::size_t n : {49, 50, 51, 64, 99, 100, 129}) sizes.push_back(n);
  for (const std::size_t n : sizes) {
    for (int kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(testing::Message() << "n = " << n << ", kind " << kind);
      const std::size_t ld = n + static_cast<std::size_t>(kind & 1);
      Matrix<Real> a(n, ld);
      for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) {
          a(i, j) = static_cast<Real>(entry(gen) + (kind == 1 && i == j ? 8.0 : 0.0));
          if (kind == 2 && pick(gen) < 20) a(i, j) = 0;
          if (kind == 3 && pick(gen) < 3) a(i, j) = specials[pick(gen) % 4];
        }
      Matrix<Real> b = a;
      std::vector<int> piv_a(n, -1), piv_b(n, -1);
      const int info_a = ode::linalg::dense_lu_factor(a.a.data(), n, ld, piv_a.data());
      const int info_b = linalg_test::textbook_lu(b.a.data(), n, ld, piv_b.data());
      ASSERT_EQ(info_a, info_b);
      if (info_a != 0) continue;  // the factors after a zero pivot are not defined
      ASSERT_EQ(piv_a, piv_b);
      for (std::size_t k = 0; k < a.a.size(); ++k)
        ASSERT_TRUE(linalg_test::same_bits(a.a[k], b.a[k])) << "element " << k % ld << "," << k / ld;
      auto x = linalg_test::random_vector<Real>(n, gen);
      auto y = x;
      ode::linalg::dense_lu_solve(a.a.data(), n, ld, piv_a.data(), x.data());
      linalg_test::textbook_solve(b.a.data(), n, ld, piv_b.data(), y.data());
      for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(linalg_test::same_bits(x[i], y[i])) << "x " << i;
    }
  }
}

// Steps that skip the columns whose u(k,j) is zero: on the structures a
// Jacobian has (chains below or above the diagonal, bands, blocks, an
// arrow, scattered zeros), with and without row exchanges, the factors must
// be the full elimination's bit for bit, NaN and infinity among the entries
// included; with -0.0 entries, the same values, and the bits of the
// elimination that skips by the same rule (above order 16; below, the full
// elimination's).
TYPED_TEST(DenseLu, SkippedZeroStepsChangeNoBit) {
  using Real = TypeParam;
  std::mt19937 gen(59);
  std::uniform_real_distribution<double> entry(-1.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 99);
  const Real specials[] = {std::numeric_limits<Real>::quiet_NaN(), std::numeric_limits<Real>::infinity(),
                           -std::numeric_limits<Real>::infinity()};
  const auto structural = [](int shape, std::size_t i, std::size_t j, std::size_t n, int coin) {
    switch (shape) {
      case 0: return i == j || i == j + 1;                                 // lower bidiagonal
      case 1: return i == j || j == i + 1;                                 // upper bidiagonal
      case 2: return i + 2 >= j && j + 3 >= i;                             // band 3 below, 2 above
      case 3: return i / 5 == j / 5;                                       // diagonal blocks of 5
      case 4: return i == j || i + 1 == n || j + 1 == n;                   // arrow
      default: return i == j || coin < 15;                                 // scattered
    }
  };
  std::vector<std::size_t> sizes;
  for (std::size_t n = 1; n <= 24; ++n) sizes.push_back(n);
  for (const std::size_t n : {37, 50, 64, 100}) sizes.push_back(n);
  for (const std::size_t n : sizes)
    for (int shape = 0; shape < 6; ++shape)
      for (int fill = 0; fill < 4; ++fill) {
        // fill 0: dominant diagonal (no exchanges); 1: exchanges; 2: NaN and
        // infinity among the entries; 3: -0.0 for the structural zeros.
        SCOPED_TRACE(testing::Message() << "n = " << n << ", shape " << shape << ", fill " << fill);
        Matrix<Real> a(n, n);
        for (std::size_t j = 0; j < n; ++j)
          for (std::size_t i = 0; i < n; ++i) {
            if (!structural(shape, i, j, n, pick(gen))) {
              a(i, j) = fill == 3 ? -Real(0) : Real(0);
              continue;
            }
            a(i, j) = static_cast<Real>(entry(gen) + (fill == 0 && i == j ? 8.0 : 0.0));
            if (fill == 2 && pick(gen) < 3) a(i, j) = specials[pick(gen) % 3];
          }
        Matrix<Real> full = a, by_rule = a;
        std::vector<int> piv(n, -1), piv_full(n, -1), piv_by_rule(n, -1);
        const int info = ode::linalg::dense_lu_factor(a.a.data(), n, n, piv.data());
        ASSERT_EQ(info, linalg_test::textbook_lu(full.a.data(), n, n, piv_full.data()));
        ASSERT_EQ(info, linalg_test::textbook_lu(by_rule.a.data(), n, n, piv_by_rule.data(), n > 16));
        if (info != 0) continue;
        ASSERT_EQ(piv, piv_full);
        ASSERT_EQ(piv, piv_by_rule);
        for (std::size_t k = 0; k < a.a.size(); ++k) {
          ASSERT_TRUE(linalg_test::same_bits(a.a[k], by_rule.a[k])) << "element " << k % n << "," << k / n;
          if (fill == 3)
            ASSERT_TRUE(a.a[k] == full.a[k] || (std::isnan(a.a[k]) && std::isnan(full.a[k])))
                << "element " << k % n << "," << k / n;
          else
            ASSERT_TRUE(linalg_test::same_bits(a.a[k], full.a[k])) << "element " << k % n << "," << k / n;
        }
      }
}

TYPED_TEST(DenseLu, ExactProductsFactorBackExactly) {
  using Real = TypeParam;
  std::mt19937 gen(7);
  for (const std::size_t n : {1, 2, 3, 5, 8, 12}) {
    SCOPED_TRACE(testing::Message() << "n = " << n);
    auto e = linalg_test::exact_product<Real>(n, n - 1, n - 1, gen);
    std::vector<int> piv(n);
    ASSERT_EQ(ode::linalg::dense_lu_factor(e.a.a.data(), n, n, piv.data()), 0);
    for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(piv[k], static_cast<int>(k));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) EXPECT_EQ(e.a(i, j), i > j ? e.l(i, j) : e.u(i, j)) << i << "," << j;
  }
}

// A zero pivot in column k, for k first, inside and last: the answer is k+1,
// the first such column when there are two.
TYPED_TEST(DenseLu, ZeroPivotReportsItsColumn) {
  using Real = TypeParam;
  std::mt19937 gen(3);
  for (const std::size_t n : {1, 2, 3, 6, 8, 20}) {
    for (const std::size_t k : {std::size_t{0}, n / 2, n - 1}) {
      SCOPED_TRACE(testing::Message() << "n = " << n << ", k = " << k);
      auto e = linalg_test::exact_product<Real>(n, n - 1, n - 1, gen, k);
      std::vector<int> piv(n);
      EXPECT_EQ(ode::linalg::dense_lu_factor(e.a.a.data(), n, n, piv.data()), static_cast<int>(k) + 1);
    }
  }
  Matrix<Real> twice(4, 4);  // columns 1 and 3 both zero
  twice(0, 0) = twice(1, 2) = twice(2, 2) = 1;
  std::vector<int> piv(4);
  EXPECT_EQ(ode::linalg::dense_lu_factor(twice.a.data(), 4, 4, piv.data()), 2);
}

TYPED_TEST(DenseLu, PivotIsTheFirstOfTheLargestMagnitudes) {
  using Real = TypeParam;
  // Column 0 has magnitudes 1, 2, 2 (rows 1 and 2 tie): row 1 is taken.
  Matrix<Real> a(3, 3);
  const Real rows[3][3] = {{1, 1, 1}, {-2, 1, 3}, {2, 5, 1}};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) a(i, j) = rows[i][j];
  std::vector<int> piv(3);
  ASSERT_EQ(ode::linalg::dense_lu_factor(a.a.data(), 3, 3, piv.data()), 0);
  EXPECT_EQ(piv[0], 1);
  // After step 0: rows (2: 2,5,1 -> l=-1: 0, 6, 4) and (1: l=-1/2: 0, 1.5, 2.5).
  EXPECT_EQ(piv[1], 2);
  EXPECT_EQ(a(1, 0), Real(-1));
  EXPECT_EQ(a(2, 0), Real(-0.5));
  EXPECT_EQ(a(1, 1), Real(6));
  EXPECT_EQ(a(2, 1), Real(1.5) * (Real(1) / Real(6)));  // times the reciprocal, not 1.5/6
  EXPECT_EQ(a(2, 2), Real(2.5) - a(2, 1) * Real(4));
}

// The reciprocal of a subnormal pivot overflows: such a pivot divides.
TYPED_TEST(DenseLu, SubnormalPivotDividesInsteadOfOverflowing) {
  using Real = TypeParam;
  const Real tiny = std::numeric_limits<Real>::denorm_min() * 8;
  Matrix<Real> a(2, 2);
  a(0, 0) = tiny;
  a(1, 0) = tiny / 2;
  a(0, 1) = 1;
  a(1, 1) = 3;
  std::vector<int> piv(2);
  ASSERT_EQ(ode::linalg::dense_lu_factor(a.a.data(), 2, 2, piv.data()), 0);
  EXPECT_EQ(a(1, 0), Real(0.5));
  EXPECT_EQ(a(1, 1), Real(2.5));
  std::vector<Real> b = {tiny, tiny / 2};  // x = (1, 0), every step exact
  ode::linalg::dense_lu_solve(a.a.data(), 2, 2, piv.data(), b.data());
  EXPECT_EQ(b[0], Real(1));
  EXPECT_EQ(b[1], Real(0));
}

}  // namespace
