#include <cmath>
#include <utility>

#include "ode/lu.hpp"
#include "ode/pause.hpp"

namespace ode {
namespace {

float rowscale[LU_MAXROWS];  // reciprocal of each row's largest magnitude

}  // namespace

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
    // 3.1 Upper part.
    for (int i = 1; i < j; ++i) {
      double sum = at(i, j);
      for (int k = 1; k < i; ++k) sum -= static_cast<double>(at(i, k)) * at(k, j);
      at(i, j) = static_cast<float>(sum);
    }

    // 3.2 Pivot search. Starting from the diagonal row keeps the pivot within
    // the column's range even when no weight compares (NaN from an infinite
    // scale times zero).
    double best = 0.0;
    int pivrow = j;
    for (int i = j; i <= n; ++i) {
      double sum = at(i, j);
      for (int k = 1; k < j; ++k) sum -= static_cast<double>(at(i, k)) * at(k, j);
      at(i, j) = static_cast<float>(sum);
      const double weight = rowscale[i - 1] * std::fabs(sum);
      if (weight >= best) {
        best = weight;
        pivrow = i;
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
