// ludcmp against a plain row-by-row transcription of its formulas on
// matrices built so that the order of the subtractions shows in the rounded
// results. The golden trace cannot show
// order: with exact float products summed in double and rounded once, a
// different order on ordinary matrices almost never changes a float.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>

#include "ode/lu.hpp"
#include "ode/pause.hpp"

namespace {

// The formulas one element at a time, terms in index order, or, to show
// that these matrices can tell, in reverse.
void reference_ludcmp(float* a, int n, int ld, int* perm, float& parity, bool reverse) {
  auto at = [a, ld](int i, int j) -> float& { return a[(i - 1) + (j - 1) * ld]; };
  float rowscale[ode::LU_MAXROWS];
  auto sum_of = [&](int i, int j, int kmax) {
    double s = at(i, j);
    if (reverse)
      for (int k = kmax; k >= 1; --k) s -= static_cast<double>(at(i, k)) * at(k, j);
    else
      for (int k = 1; k <= kmax; ++k) s -= static_cast<double>(at(i, k)) * at(k, j);
    return s;
  };
  parity = 1.0f;
  for (int i = 1; i <= n; ++i) {
    float big = 0.0f;
    for (int j = 1; j <= n; ++j)
      if (std::fabs(at(i, j)) > big) big = std::fabs(at(i, j));
    rowscale[i - 1] = static_cast<float>(1.0 / big);
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) at(i, j) = static_cast<float>(sum_of(i, j, i - 1));
    double best = 0.0;
    int pivrow = j;
    for (int i = j; i <= n; ++i) {
      const double s = sum_of(i, j, j - 1);
      at(i, j) = static_cast<float>(s);
      const double w = rowscale[i - 1] * std::fabs(s);
      if (w >= best) {
        best = w;
        pivrow = i;
      }
    }
    if (pivrow != j) {
      for (int k = 1; k <= n; ++k) std::swap(at(pivrow, k), at(j, k));
      parity = -parity;
      rowscale[pivrow - 1] = rowscale[j - 1];
    }
    perm[j - 1] = pivrow;
    if (at(j, j) == 0.0f) at(j, j) = ode::PIVOT_FLOOR;
    if (j < n) {
      const double r = 1.0 / at(j, j);
      for (int i = j + 1; i <= n; ++i) at(i, j) = static_cast<float>(at(i, j) * r);
    }
  }
}

// Nearly of rank two: two outer products plus a perturbation 2^-28 times
// smaller, so that the elimination cancels most of every element and what
// is left carries the rounding of the terms before it.
void cancelling_matrix(std::mt19937& gen, float* a, int n, int ld) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  double x[ode::LU_MAXROWS], y[ode::LU_MAXROWS], z[ode::LU_MAXROWS], w[ode::LU_MAXROWS];
  for (int i = 0; i < ld; ++i) {
    x[i] = u(gen);
    y[i] = u(gen);
    z[i] = u(gen);
    w[i] = u(gen);
  }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < ld; ++i)
      a[i + j * ld] = static_cast<float>(x[i] * y[j] + z[i] * w[j] + std::ldexp(u(gen), -28));
}

bool same_bits(const float* x, const float* y, int count) {
  return std::memcmp(x, y, sizeof(float) * count) == 0;
}

TEST(LudcmpOrder, SameBitsAsTheRowByRowFormulas) {
  std::mt19937 gen(99u);
  static float a[ode::LU_MAXROWS * 64], b[ode::LU_MAXROWS * 64];
  int perm_a[ode::LU_MAXROWS], perm_b[ode::LU_MAXROWS];
  int order_visible = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 1 + trial % 50;
    const int ld = n + trial % 3;
    cancelling_matrix(gen, a, n, ld);
    std::memcpy(b, a, sizeof(float) * n * ld);
    float parity_a = 0.0f, parity_b = 0.0f;
    ode::ludcmp(a, n, ld, perm_a, parity_a);
    static float c[ode::LU_MAXROWS * 64];
    std::memcpy(c, b, sizeof(float) * n * ld);
    reference_ludcmp(b, n, ld, perm_b, parity_b, false);
    ASSERT_TRUE(same_bits(a, b, n * ld)) << "n = " << n << ", trial " << trial;
    ASSERT_EQ(std::memcmp(perm_a, perm_b, sizeof(int) * n), 0) << "n = " << n;
    ASSERT_EQ(parity_a, parity_b);
    float parity_c = 0.0f;
    int perm_c[ode::LU_MAXROWS];
    reference_ludcmp(c, n, ld, perm_c, parity_c, true);
    if (!same_bits(b, c, n * ld)) ++order_visible;
  }
  // The matrices are sharp enough that the order is seen in most of them.
  EXPECT_GT(order_visible, 200);
}

}  // namespace
