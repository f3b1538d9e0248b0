#include <cmath>
#include <utility>

#include "ode/lu.hpp"
#include "ode/pause.hpp"

namespace ode {
namespace {

float rowscale[LU_MAXROWS];  // reciprocal of each row's largest magnitude
double colsum[LU_MAXROWS];   // the running sums of the column in hand

}  // namespace

// Every element of a column is its own chain of subtractions, in index
// order. The chains are independent of one another, so they are advanced
// side by side: term k of all rows, then term k+1. Each element still gets
// its terms one by one in its own order, so the results are those of the
// row-by-row form, while the inner loop runs down a contiguous column and
// several chains are in flight at once.
void ludcmp(float* a, const int& n, const int& ld, int* perm, float& parity) {
  if (n < 1 || n > LU_MAXROWS) capacity_stop("ludcmp", "n", n, LU_MAXROWS);
  auto col = [a, ld](int j) { return a + (j - 1) * ld; };  // column j, row 1 at [0]

  // 1.
  parity = 1.0f;

  // 2. Row scales. A zero row gets +infinity: 1/0 is not trapped.
  for (int i = 0; i < n; ++i) rowscale[i] = 0.0f;  // the running maxima, by row
  for (int j = 1; j <= n; ++j) {
    const float* c = col(j);
    for (int i = 0; i < n; ++i) {
      const float mag = std::fabs(c[i]);
      if (mag > rowscale[i]) rowscale[i] = mag;
    }
  }
  for (int i = 0; i < n; ++i) {
    const float big = rowscale[i];
    if (big == 0.0f) runpause("singular matrix in ludcmp");
    rowscale[i] = static_cast<float>(1.0 / big);
  }

  // 3. Column by column.
  for (int j = 1; j <= n; ++j) {
    float* cj = col(j);
    for (int i = 0; i < n; ++i) colsum[i] = cj[i];

    // 3.1-3.2 sums: term k (a(i,k)*a(k,j)) belongs to every row i > k of
    // the upper part and to every row of the lower part. Row k's own sum is
    // complete when term k comes up: it is stored, rounded, and its stored
    // value is the multiplier of that term. Terms go in blocks of up to
    // TERMS: the few rows that finish inside a block take their terms one at
    // a time, the rows below take the whole block in one pass, in order.
    constexpr int TERMS = 4;
    for (int k0 = 1; k0 < j; k0 += TERMS) {
      const int kn = j - k0 < TERMS ? j - k0 : TERMS;  // terms k0 .. k0+kn-1
      double m[TERMS];
      const float* ck[TERMS];
      for (int t = 0; t < kn; ++t) {
        const int k = k0 + t;
        const float akj = static_cast<float>(colsum[k - 1]);
        cj[k - 1] = akj;
        m[t] = akj;
        ck[t] = col(k);
        // Rows of this block that still take term k: k+1 .. k0+kn-1.
        for (int i = k; i < k0 + kn - 1; ++i) colsum[i] -= static_cast<double>(ck[t][i]) * m[t];
      }
      const int first = k0 + kn - 1;  // 0-based index of the first row below the block
      if (kn == TERMS) {
        for (int i = first; i < n; ++i) {
          double sum = colsum[i];
          sum -= static_cast<double>(ck[0][i]) * m[0];
          sum -= static_cast<double>(ck[1][i]) * m[1];
          sum -= static_cast<double>(ck[2][i]) * m[2];
          sum -= static_cast<double>(ck[3][i]) * m[3];
          colsum[i] = sum;
        }
      } else {
        for (int i = first; i < n; ++i) {
          double sum = colsum[i];
          for (int t = 0; t < kn; ++t) sum -= static_cast<double>(ck[t][i]) * m[t];
          colsum[i] = sum;
        }
      }
    }

    // 3.2 Pivot search over the finished lower sums, unrounded. Starting
    // from the diagonal row keeps the pivot within the column's range even
    // when no weight compares (NaN from an infinite scale times zero).
    double best = 0.0;
    int pivrow = j;
    for (int i = j; i <= n; ++i) {
      const double sum = colsum[i - 1];
      cj[i - 1] = static_cast<float>(sum);
      const double weight = rowscale[i - 1] * std::fabs(sum);
      if (weight >= best) {
        best = weight;
        pivrow = i;
      }
    }

    // 3.3 Exchange rows across all columns.
    if (pivrow != j) {
      for (int k = 1; k <= n; ++k) std::swap(col(k)[pivrow - 1], col(k)[j - 1]);
      parity = -parity;
      rowscale[pivrow - 1] = rowscale[j - 1];
    }

    // 3.4-3.5
    perm[j - 1] = pivrow;
    if (cj[j - 1] == 0.0f) cj[j - 1] = PIVOT_FLOOR;

    // 3.6 Multipliers: times the reciprocal, not a division.
    if (j < n) {
      const double r = 1.0 / cj[j - 1];
      for (int i = j; i < n; ++i) cj[i] = static_cast<float>(cj[i] * r);
    }
  }
}

}  // namespace ode
