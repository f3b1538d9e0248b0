#include <cmath>
#include <utility>

#include "ode/lu.hpp"
#include "ode/pause.hpp"

namespace ode {
namespace {

float rowscale[LU_MAXROWS];  // reciprocal of each row's largest magnitude
double lower[LU_MAXROWS];    // the unrounded sums of the lower part of a column

}  // namespace

// Each element's sum is a chain of dependent subtractions in a fixed order.
// Below the diagonal the chains of one column are independent of each other,
// so they run four rows at a time (each still in its own index order): four
// chains in flight instead of one, and the four rows' elements of column k
// read from consecutive addresses. Above the diagonal a row needs the rows
// before it only for its last terms: a group of four rows runs its common
// terms side by side and then finishes its own small triangle in order.
void ludcmp(float* a, const int& n, const int& ld, int* perm, float& parity) {
  if (n < 1 || n > LU_MAXROWS) capacity_stop("ludcmp", "n", n, LU_MAXROWS);
  auto at = [a, ld](int i, int j) -> float& { return a[(i - 1) + (j - 1) * ld]; };

  // 1.
  parity = 1.0f;

  // 2. Row scales. A zero row gets +infinity: 1/0 is not trapped.
  for (int i = 1; i <= n; ++i) {
    float big = 0.0f;
    for (int j = 1; j <= n; ++j) {
      const float mag = std::fabs(at(i, j));
      if (mag > big) big = mag;
    }
    if (big == 0.0f) runpause("singular matrix in ludcmp");
    rowscale[i - 1] = static_cast<float>(1.0 / big);
  }

  // 3. Column by column.
  for (int j = 1; j <= n; ++j) {
    // 3.1 Upper part, four rows at a time: their common terms k < i side by
    // side, then the few terms that need the group's own rows, in order.
    int i = 1;
    for (; i + 3 < j; i += 4) {
      double s0 = at(i, j), s1 = at(i + 1, j), s2 = at(i + 2, j), s3 = at(i + 3, j);
      for (int k = 1; k < i; ++k) {
        const float* lk = &at(i, k);  // rows i .. i+3 of column k, contiguous
        const double u = at(k, j);
        s0 -= static_cast<double>(lk[0]) * u;
        s1 -= static_cast<double>(lk[1]) * u;
        s2 -= static_cast<double>(lk[2]) * u;
        s3 -= static_cast<double>(lk[3]) * u;
      }
      const float u0 = at(i, j) = static_cast<float>(s0);
      s1 -= static_cast<double>(at(i + 1, i)) * u0;
      const float u1 = at(i + 1, j) = static_cast<float>(s1);
      s2 -= static_cast<double>(at(i + 2, i)) * u0;
      s2 -= static_cast<double>(at(i + 2, i + 1)) * u1;
      const float u2 = at(i + 2, j) = static_cast<float>(s2);
      s3 -= static_cast<double>(at(i + 3, i)) * u0;
      s3 -= static_cast<double>(at(i + 3, i + 1)) * u1;
      s3 -= static_cast<double>(at(i + 3, i + 2)) * u2;
      at(i + 3, j) = static_cast<float>(s3);
    }
    for (; i < j; ++i) {
      double sum = at(i, j);
      for (int k = 1; k < i; ++k) sum -= static_cast<double>(at(i, k)) * at(k, j);
      at(i, j) = static_cast<float>(sum);
    }

    // 3.2 Lower sums, then the pivot search over them. Each row's sum is a
    // chain of its own; rows go four at a time so that four chains are in
    // flight, each still taking its terms in index order. Starting from the
    // diagonal row keeps the pivot within the column's range even when no
    // weight compares (NaN from an infinite scale times zero).
    const float* ukj = &at(1, j);  // a(1..j-1, j), finished above
    for (i = j; i + 3 <= n; i += 4) {
      double s0 = at(i, j), s1 = at(i + 1, j), s2 = at(i + 2, j), s3 = at(i + 3, j);
      for (int k = 1; k < j; ++k) {
        const float* lk = &at(i, k);  // rows i .. i+3 of column k, contiguous
        const double u = ukj[k - 1];
        s0 -= static_cast<double>(lk[0]) * u;
        s1 -= static_cast<double>(lk[1]) * u;
        s2 -= static_cast<double>(lk[2]) * u;
        s3 -= static_cast<double>(lk[3]) * u;
      }
      lower[i - 1] = s0;
      lower[i] = s1;
      lower[i + 1] = s2;
      lower[i + 2] = s3;
    }
    for (; i <= n; ++i) {
      double sum = at(i, j);
      for (int k = 1; k < j; ++k) sum -= static_cast<double>(at(i, k)) * ukj[k - 1];
      lower[i - 1] = sum;
    }
    double best = 0.0;
    int pivrow = j;
    for (int r = j; r <= n; ++r) {
      const double sum = lower[r - 1];
      at(r, j) = static_cast<float>(sum);
      const double weight = rowscale[r - 1] * std::fabs(sum);
      if (weight >= best) {
        best = weight;
        pivrow = r;
      }
    }

    // 3.3 Exchange rows across all columns.
    if (pivrow != j) {
      for (int k = 1; k <= n; ++k) std::swap(at(pivrow, k), at(j, k));
      parity = -parity;
      rowscale[pivrow - 1] = rowscale[j - 1];
    }

    // 3.4-3.5
    perm[j - 1] = pivrow;
    if (at(j, j) == 0.0f) at(j, j) = PIVOT_FLOOR;

    // 3.6 Multipliers: times the reciprocal, not a division.
    if (j < n) {
      const double r = 1.0 / at(j, j);
      for (int i = j + 1; i <= n; ++i) at(i, j) = static_cast<float>(at(i, j) * r);
    }
  }
}

}  // namespace ode
