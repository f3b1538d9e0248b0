#include "ode/lu.hpp"

namespace ode {

// The forward substitution runs by columns: once b(k) is final, its term
// a(i,k)*b(k) goes to every later row. Each row still subtracts its terms one
// by one in index order, in double, and is rounded once, so the results are
// those of the row-by-row form; the inner loop runs down a contiguous column
// with the rows' chains side by side. The back substitution stays by rows:
// each of its sums starts with the term of the row just finished, so there
// is nothing to run beside it.
void lusolve(const float* a, const int& n, const int& ld, const int* perm, float* b) {
  auto col = [a, ld](int j) { return a + (j - 1) * ld; };  // column j, row 1 at [0]
  double sums[LU_MAXROWS];  // the rows' running sums: automatic, so still reentrant

  // 1. Forward substitution with the exchanges applied on the way; the unit
  // diagonal of L is implied and leading zeros are skipped. Every exchange
  // moves only entries not yet reached (perm(i) >= i), so the exchanges can
  // all go first.
  int first_nz = 0;
  for (int i = 1; i <= n; ++i) {
    const int p = perm[i - 1];
    const float s = b[p - 1];
    b[p - 1] = b[i - 1];
    b[i - 1] = s;
    if (first_nz == 0 && s != 0.0f) first_nz = i;
  }
  if (first_nz != 0) {
    for (int i = first_nz; i <= n; ++i) sums[i - 1] = b[i - 1];
    for (int k = first_nz; k < n; ++k) {
      const float bk = static_cast<float>(sums[k - 1]);
      b[k - 1] = bk;
      const float* ck = col(k);
      const double m = bk;
      for (int i = k; i < n; ++i) sums[i] -= static_cast<double>(ck[i]) * m;
    }
    b[n - 1] = static_cast<float>(sums[n - 1]);
  }

  // 2. Back substitution.
  for (int i = n; i >= 1; --i) {
    double s = b[i - 1];
    for (int k = i + 1; k <= n; ++k) s -= static_cast<double>(a[(i - 1) + (k - 1) * ld]) * b[k - 1];
    b[i - 1] = static_cast<float>(s / a[(i - 1) + (i - 1) * ld]);
  }
}

}  // namespace ode
