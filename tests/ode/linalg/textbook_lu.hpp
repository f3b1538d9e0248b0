// The textbook right-looking elimination, step by step, under the rules of
// ode/linalg/dense_lu.hpp: pivot the first of the largest magnitudes (a scan
// that moves only to a strictly larger one), exchange whole rows, multiply
// by the pivot's reciprocal (divide by a subnormal pivot), then subtract
// each step's rank-one update from the trailing block; solve column by
// column. The library's tuned factorisation and solve must give exactly
// these bits. With skip_zero_u a step leaves alone every column whose
// u(k,j) is zero while the step's multipliers are finite, as the library's
// rounding rule says above order 16; without it every product is
// subtracted, zeros too.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace linalg_test {

template <class Real>
int textbook_lu(Real* a, std::size_t n, std::size_t ld, int* piv, bool skip_zero_u = false) {
  for (std::size_t k = 0; k < n; ++k) {
    Real* ck = a + k * ld;
    std::size_t p = k;
    for (std::size_t i = k + 1; i < n; ++i)
      if (std::fabs(ck[i]) > std::fabs(ck[p])) p = i;
    piv[k] = static_cast<int>(p);
    if (ck[p] == Real(0)) return static_cast<int>(k) + 1;
    for (std::size_t j = 0; j < n; ++j) std::swap(a[k + j * ld], a[p + j * ld]);
    const Real pivot = ck[k];
    const bool normal = std::fabs(pivot) >= std::numeric_limits<Real>::min();
    const Real r = Real(1) / pivot;
    for (std::size_t i = k + 1; i < n; ++i) ck[i] = normal ? ck[i] * r : ck[i] / pivot;
    bool finite = true;
    for (std::size_t i = k + 1; i < n; ++i) finite = finite && std::isfinite(ck[i]);
    for (std::size_t j = k + 1; j < n; ++j) {
      if (skip_zero_u && finite && a[k + j * ld] == Real(0)) continue;
      for (std::size_t i = k + 1; i < n; ++i) a[i + j * ld] -= ck[i] * a[k + j * ld];
    }
  }
  return 0;
}

// The substitutions column by column: exchanges, then L*y = P*b forward
// (increasing k), then U*x = y backward (decreasing k), dividing by each
// pivot.
template <class Real>
void textbook_solve(const Real* a, std::size_t n, std::size_t ld, const int* piv, Real* b) {
  for (std::size_t k = 0; k < n; ++k) std::swap(b[k], b[piv[k]]);
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t i = k + 1; i < n; ++i) b[i] -= a[i + k * ld] * b[k];
  for (std::size_t k = n; k-- > 0;) {
    b[k] /= a[k + k * ld];
    for (std::size_t i = 0; i < k; ++i) b[i] -= a[i + k * ld] * b[k];
  }
}

}  // namespace linalg_test
