#include "ode/lu.hpp"

namespace ode {

void lusolve(const float* a, const int& n, const int& ld, const int* perm, float* b) {
  auto at = [a, ld](int i, int j) { return a[(i - 1) + (j - 1) * ld]; };

  // 1. Forward substitution with the exchanges applied on the way; the unit
  // diagonal of L is implied and leading zeros are skipped.
  int first_nz = 0;
  for (int i = 1; i <= n; ++i) {
    const int p = perm[i - 1];
    double s = b[p - 1];
    b[p - 1] = b[i - 1];
    if (first_nz != 0) {
      for (int k = first_nz; k < i; ++k) s -= static_cast<double>(at(i, k)) * b[k - 1];
    } else if (s != 0.0) {
      first_nz = i;
    }
    b[i - 1] = static_cast<float>(s);
  }

  // 2. Back substitution.
  for (int i = n; i >= 1; --i) {
    double s = b[i - 1];
    for (int k = i + 1; k <= n; ++k) s -= static_cast<double>(at(i, k)) * b[k - 1];
    b[i - 1] = static_cast<float>(s / at(i, i));
  }
}

}  // namespace ode
