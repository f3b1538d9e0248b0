#include "ode/linalg/band_lu.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace ode::linalg {

namespace {

// The factorisation, with the number of sub-diagonals fixed at compile time
// when KL > 0: for the tridiagonal operators of diffusion in one dimension
// every loop over the rows below a pivot then unrolls. KL = 0 takes it from
// kl at run time.
template <class Real, std::size_t KL>
int factor(Real* ab, std::size_t n, std::size_t kl, std::size_t upper, std::size_t ldab, int* piv) {
  const std::size_t lower = KL > 0 ? KL : kl;
  const std::size_t kv = lower + upper;  // row of the diagonal in every column
  // A(i,j) for i within the storage of column j (see the header).
  auto at = [ab, kv, ldab](std::size_t i, std::size_t j) -> Real& { return ab[kv + i - j + j * ldab]; };

  // 1. Clear the fill-in rows.
  for (std::size_t j = 0; j < n; ++j) std::fill_n(ab + j * ldab, lower, Real(0));

  // 2. Column by column. last: the rightmost column that row exchanges and
  // updates have reached so far; beyond it the rows in play hold zeros.
  std::size_t last = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t below = std::min(lower, n - 1 - j);  // rows under the diagonal
    Real* diag = &at(j, j);                                 // A(j..j+below, j) contiguous
    // 2.1 Pivot: the first of the largest magnitudes.
    std::size_t p = 0;
    Real big = std::fabs(diag[0]);
    for (std::size_t i = 1; i <= below; ++i) {
      const Real mag = std::fabs(diag[i]);
      if (mag > big) {
        big = mag;
        p = i;
      }
    }
    piv[j] = static_cast<int>(j + p);
    if (diag[p] == Real(0)) return static_cast<int>(j) + 1;
    last = std::max(last, std::min(j + upper + p, n - 1));
    // 2.2 Exchange rows j and j+p over the columns j .. last.
    if (p != 0)
      for (std::size_t c = j; c <= last; ++c) std::swap(at(j, c), at(j + p, c));
    // 2.3 Multipliers.
    const Real pivot = diag[0];
    if (std::fabs(pivot) >= std::numeric_limits<Real>::min()) {
      const Real r = Real(1) / pivot;
      for (std::size_t i = 1; i <= below; ++i) diag[i] *= r;
    } else {
      for (std::size_t i = 1; i <= below; ++i) diag[i] /= pivot;
    }
    // 2.4 Rank-one update of the rows below over the columns j+1 .. last.
    for (std::size_t c = j + 1; c <= last; ++c) {
      Real* cc = &at(j, c);  // A(j, c), A(j+1, c), ... contiguous
      const Real u = cc[0];
      for (std::size_t i = 1; i <= below; ++i) cc[i] -= diag[i] * u;
    }
  }
  return 0;
}

// Back substitution with KV super-diagonals in U, from row n-1 down to row
// KV, the KV rows still open (r[m] = b(j-m)) held in registers rather than
// read back from memory at every column: each row takes its products in
// decreasing column order, as the column-by-column loop gives them. Returns
// the number of rows left to the general loop (rows 0 .. KV-1).
template <class Real, std::size_t KV>
std::size_t back_substitute_narrow(const Real* ab, std::size_t n, std::size_t ldab, Real* b) {
  if (n <= KV) return n;
  Real r[KV];
  for (std::size_t m = 0; m < KV; ++m) r[m] = b[n - 1 - m];
  for (std::size_t j = n - 1; j >= KV; --j) {
    const Real* diag = ab + KV + j * ldab;
    const Real xj = r[0] / diag[0];
    b[j] = xj;
    for (std::size_t m = 1; m < KV; ++m) r[m - 1] = r[m] - *(diag - m) * xj;
    r[KV - 1] = b[j - KV] - *(diag - KV) * xj;
  }
  for (std::size_t m = 0; m < KV; ++m) b[KV - 1 - m] = r[m];
  return KV;
}

}  // namespace

template <class Real>
int band_lu_factor(Real* ab, std::size_t n, int kl, int ku, std::size_t ldab, int* piv) noexcept {
  const auto lower = static_cast<std::size_t>(kl);
  const auto upper = static_cast<std::size_t>(ku);
  switch (kl) {
    case 1: return factor<Real, 1>(ab, n, lower, upper, ldab, piv);
    default: return factor<Real, 0>(ab, n, lower, upper, ldab, piv);
  }
}

template <class Real>
void band_lu_solve(const Real* ab, std::size_t n, int kl, int ku, std::size_t ldab, const int* piv,
                   Real* b) noexcept {
  const auto lower = static_cast<std::size_t>(kl);
  const std::size_t kv = lower + static_cast<std::size_t>(ku);
  // 1. L*y = P*b: each step's exchange, then its column of multipliers.
  // With one sub-diagonal a step touches b(j) and b(j+1) only: the running
  // element stays in a register instead of going through memory.
  if (lower == 1 && n > 1) {
    Real cur = b[0];
    for (std::size_t j = 0; j + 1 < n; ++j) {
      Real next = b[j + 1];
      if (static_cast<std::size_t>(piv[j]) != j) std::swap(cur, next);
      b[j] = cur;
      next -= ab[kv + 1 + j * ldab] * cur;
      cur = next;
    }
    b[n - 1] = cur;
  }
  for (std::size_t j = 0; j + 1 < n && lower > 1; ++j) {
    const auto p = static_cast<std::size_t>(piv[j]);
    if (p != j) std::swap(b[j], b[p]);
    const Real* diag = ab + kv + j * ldab;
    const std::size_t below = std::min(lower, n - 1 - j);
    const Real yj = b[j];
    for (std::size_t i = 1; i <= below; ++i) b[j + i] -= diag[i] * yj;
  }
  // 2. U*x = y, column by column from the last; U has kl+ku super-diagonals.
  std::size_t open = n;
  switch (kv) {
    case 2: open = back_substitute_narrow<Real, 2>(ab, n, ldab, b); break;
    case 3: open = back_substitute_narrow<Real, 3>(ab, n, ldab, b); break;
    case 4: open = back_substitute_narrow<Real, 4>(ab, n, ldab, b); break;
    default: break;
  }
  for (std::size_t j = open; j-- > 0;) {
    const Real* diag = ab + kv + j * ldab;
    const Real xj = b[j] /= diag[0];
    const std::size_t above = std::min(kv, j);
    for (std::size_t i = 1; i <= above; ++i) b[j - i] -= *(diag - i) * xj;
  }
}

template <class Real>
void band_lu_solve_transposed(const Real* ab, std::size_t n, int kl, int ku, std::size_t ldab,
                              const int* piv, Real* b) noexcept {
  const auto lower = static_cast<std::size_t>(kl);
  const std::size_t kv = lower + static_cast<std::size_t>(ku);
  // 1. U^T z = b: U(j-i, j) at diag - i, in increasing row j - i.
  for (std::size_t j = 0; j < n; ++j) {
    const Real* diag = ab + kv + j * ldab;
    const std::size_t above = std::min(kv, j);
    Real s = b[j];
    for (std::size_t i = above; i >= 1; --i) s -= *(diag - i) * b[j - i];
    b[j] = s / diag[0];
  }
  // 2. Each step transposed, the last first: its multipliers, then its exchange.
  for (std::size_t j = n - 1; j-- > 0;) {
    const Real* diag = ab + kv + j * ldab;
    const std::size_t below = std::min(lower, n - 1 - j);
    Real s = b[j];
    for (std::size_t i = 1; i <= below; ++i) s -= diag[i] * b[j + i];
    b[j] = s;
    const auto p = static_cast<std::size_t>(piv[j]);
    if (p != j) std::swap(b[j], b[p]);
  }
}

template int band_lu_factor<float>(float*, std::size_t, int, int, std::size_t, int*) noexcept;
template int band_lu_factor<double>(double*, std::size_t, int, int, std::size_t, int*) noexcept;
template void band_lu_solve<float>(const float*, std::size_t, int, int, std::size_t, const int*, float*) noexcept;
template void band_lu_solve<double>(const double*, std::size_t, int, int, std::size_t, const int*,
                                    double*) noexcept;
template void band_lu_solve_transposed<float>(const float*, std::size_t, int, int, std::size_t,
                                              const int*, float*) noexcept;
template void band_lu_solve_transposed<double>(const double*, std::size_t, int, int, std::size_t,
                                               const int*, double*) noexcept;

}  // namespace ode::linalg
