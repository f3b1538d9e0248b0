#include "ode/linalg/dense_lu.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace ode::linalg {
namespace {

// Columns per panel: the trailing columns take a panel's NB updates in one
// pass, each element still subtracting them one at a time in step order.
constexpr std::size_t NB = 4;

// Multipliers of step k: the column below the pivot times the pivot's
// reciprocal, or divided by a subnormal pivot.
template <class Real>
void scale_multipliers(Real* col, std::size_t from, std::size_t to, Real pivot) {
  if (std::fabs(pivot) >= std::numeric_limits<Real>::min()) {
    const Real r = Real(1) / pivot;
    for (std::size_t i = from; i < to; ++i) col[i] *= r;
  } else {
    for (std::size_t i = from; i < to; ++i) col[i] /= pivot;
  }
}

// Whether the multipliers col[from .. to-1] are all finite: a product with
// an infinite or NaN one is NaN even when its u is zero, so only a finite
// column's zero u makes the step on that column an exact no-op. A value is
// not finite when its exponent field is all ones; adding one unit of the
// exponent to that field carries into the sign bit exactly then. Integer
// and, add and or only, so the test runs as vectors.
template <class Real>
bool finite_multipliers(const Real* col, std::size_t from, std::size_t to) {
  using Bits = std::conditional_t<sizeof(Real) == 8, std::uint64_t, std::uint32_t>;
  constexpr Bits exponent = std::bit_cast<Bits>(std::numeric_limits<Real>::infinity());
  constexpr Bits unit = exponent & ~(exponent << 1);  // its lowest bit
  constexpr Bits sign = ~(~Bits(0) >> 1);
  Bits carried = 0;
  for (std::size_t i = from; i < to; ++i) carried |= (std::bit_cast<Bits>(col[i]) & exponent) + unit;
  return (carried & sign) == 0;
}

// Step k leaves a later column alone when that column's u(k,j) is zero and
// the step's multipliers are finite: every product l(i,k)*u(k,j) is then a
// zero, and subtracting it changes no value. This is what makes the dense
// factorisation of a band or bidiagonal matrix cost O(n^2), not O(n^3).
// Whether a step's multipliers are finite is worked out the first time a
// zero u asks, once per step: a matrix without zeros never pays for it.
// Up to Steps steps at once (a panel's), step m's multipliers at
// col[m][from[m] .. to-1].
template <class Real, std::size_t Steps>
class ZeroSteps {
 public:
  explicit ZeroSteps(std::size_t to) : to_(to) {}
  void start(std::size_t m, const Real* col, std::size_t from) {
    col_[m] = col;
    from_[m] = from;
    finite_[m] = unknown;
  }
  bool skip(std::size_t m, Real u) {
    if (u != Real(0)) return false;
    if (finite_[m] == unknown) finite_[m] = finite_multipliers(col_[m], from_[m], to_) ? yes : no;
    return finite_[m] == yes;
  }

 private:
  enum State : unsigned char { unknown, yes, no };
  std::size_t to_;
  const Real* col_[Steps] = {};
  std::size_t from_[Steps] = {};
  State finite_[Steps] = {};
};

// c(i) -= l(i)*u for i in [from, to): one step on one column.
template <class Real>
void axpy(Real* __restrict c, const Real* __restrict l, Real u, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) c[i] -= l[i] * u;
}

// The pivot row of a column: the first of the largest magnitudes among
// c[from .. to-1], as a scan in order that replaces its choice only by a
// strictly larger magnitude finds it (so a NaN in c[from] stays chosen and
// any other NaN is passed over). Four interleaved scans keep four compare
// chains in flight; merging them by magnitude, then by the lower row, gives
// the same row. No arithmetic: the choice cannot depend on the build.
template <class Real>
std::size_t pivot_row(const Real* c, std::size_t from, std::size_t to) {
  if (std::isnan(c[from])) return from;
  Real big[4] = {Real(-1), Real(-1), Real(-1), Real(-1)};
  std::size_t row[4] = {from, from, from, from};
  std::size_t i = from;
  for (; i + 3 < to; i += 4)
    for (std::size_t m = 0; m < 4; ++m) {
      const Real mag = std::fabs(c[i + m]);
      if (mag > big[m]) {
        big[m] = mag;
        row[m] = i + m;
      }
    }
  for (std::size_t m = 0; i < to; ++i, ++m) {
    const Real mag = std::fabs(c[i]);
    if (mag > big[m]) {
      big[m] = mag;
      row[m] = i;
    }
  }
  std::size_t p = row[0];
  Real best = big[0];
  for (std::size_t m = 1; m < 4; ++m)
    if (big[m] > best || (big[m] == best && row[m] < p)) {
      best = big[m];
      p = row[m];
    }
  return p;
}

// One step of the panel on its later columns (up to NB-1 of them) over
// rows [from, to): c(i) -= l(i)*u for each column, in one pass over l.
template <class Real>
void panel_step(Real* __restrict c0, Real* __restrict c1, Real* __restrict c2, std::size_t count,
                const Real* __restrict l, std::size_t from, std::size_t to) {
  if (count == 3) {
    const Real u0 = c0[from - 1], u1 = c1[from - 1], u2 = c2[from - 1];
    for (std::size_t i = from; i < to; ++i) {
      const Real li = l[i];
      c0[i] -= li * u0;
      c1[i] -= li * u1;
      c2[i] -= li * u2;
    }
  } else if (count == 2) {
    const Real u0 = c0[from - 1], u1 = c1[from - 1];
    for (std::size_t i = from; i < to; ++i) {
      const Real li = l[i];
      c0[i] -= li * u0;
      c1[i] -= li * u1;
    }
  } else if (count == 1) {
    const Real u0 = c0[from - 1];
    for (std::size_t i = from; i < to; ++i) c0[i] -= l[i] * u0;
  }
}

// A full panel's NB = 4 steps (multiplier columns l0..l3 of steps j0 ..
// j0+3) on one trailing column c: first its rows j0+1 .. j0+3 of U (the
// unit lower solve), then every row from j0+4 to n-1, each element's four
// products subtracted in step order. rows_of_u does the first part and
// returns which of the four steps the rows below must take: bit m set when
// step j0+m does not skip the column.
template <class Real>
inline unsigned rows_of_u(Real* c, const Real* l0, const Real* l1, const Real* l2,
                          ZeroSteps<Real, NB>& zero, std::size_t j0) {
  unsigned taken = 0;
  if (!zero.skip(0, c[j0])) {
    taken |= 1u;
    c[j0 + 1] -= l0[j0 + 1] * c[j0];
    c[j0 + 2] -= l0[j0 + 2] * c[j0];
    c[j0 + 3] -= l0[j0 + 3] * c[j0];
  }
  if (!zero.skip(1, c[j0 + 1])) {
    taken |= 2u;
    c[j0 + 2] -= l1[j0 + 2] * c[j0 + 1];
    c[j0 + 3] -= l1[j0 + 3] * c[j0 + 1];
  }
  if (!zero.skip(2, c[j0 + 2])) {
    taken |= 4u;
    c[j0 + 3] -= l2[j0 + 3] * c[j0 + 2];
  }
  if (!zero.skip(3, c[j0 + 3])) taken |= 8u;
  return taken;
}

template <class Real>
void update2x4(Real* __restrict c0, Real* __restrict c1, const Real* __restrict l0, const Real* __restrict l1,
               const Real* __restrict l2, const Real* __restrict l3, std::size_t j0, std::size_t n) {
  const Real a0 = c0[j0], b0 = c0[j0 + 1], g0 = c0[j0 + 2], d0 = c0[j0 + 3];
  const Real a1 = c1[j0], b1 = c1[j0 + 1], g1 = c1[j0 + 2], d1 = c1[j0 + 3];
  for (std::size_t i = j0 + 4; i < n; ++i) {
    Real x = c0[i], y = c1[i];
    const Real p = l0[i], q = l1[i], r = l2[i], s = l3[i];
    x -= p * a0;
    y -= p * a1;
    x -= q * b0;
    y -= q * b1;
    x -= r * g0;
    y -= r * g1;
    x -= s * d0;
    y -= s * d1;
    c0[i] = x;
    c1[i] = y;
  }
}

// b(i) -= c0(i)*x0, then c1(i)*x1, c2(i)*x2, c3(i)*x3, for i in [from, to):
// four columns' steps of a substitution in one pass over b.
template <class Real>
void subtract4(Real* __restrict b, const Real* __restrict c0, const Real* __restrict c1,
               const Real* __restrict c2, const Real* __restrict c3, Real x0, Real x1, Real x2, Real x3,
               std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    Real t = b[i];
    t -= c0[i] * x0;
    t -= c1[i] * x1;
    t -= c2[i] * x2;
    t -= c3[i] * x3;
    b[i] = t;
  }
}

// The rows below a full panel of one trailing column c, for the steps in
// taken (from rows_of_u): all four in one pass, or those taken one pass
// each in step order, which subtracts from every element the same products
// in the same order.
template <class Real>
void rows_below_panel(Real* c, const Real* const* l, unsigned taken, std::size_t j0, std::size_t n) {
  constexpr unsigned all = (1u << NB) - 1;
  if (taken == all) {
    subtract4(c, l[0], l[1], l[2], l[3], c[j0], c[j0 + 1], c[j0 + 2], c[j0 + 3], j0 + NB, n);
    return;
  }
  if (taken == 0) return;
  for (unsigned m = 0; m < NB; ++m)
    if (taken & (1u << m)) axpy(c, l[m], c[j0 + m], j0 + NB, n);
}

// The step-by-step elimination for a fixed small order (up to 16, the
// models of a few species): with N known the compiler unrolls and
// vectorises every loop without remainders, which below about 16 beats the
// panels' bookkeeping. It subtracts every product, zeros too: a test of u
// per column costs these unrolled loops a fifth more instructions on a
// dense 4-by-4 matrix, more than skipping saves at such orders.
template <class Real, std::size_t N>
int factor_small(Real* a, std::size_t ld, int* piv) {
  for (std::size_t k = 0; k < N; ++k) {
    Real* ck = a + k * ld;
    std::size_t p = k;
    Real big = std::fabs(ck[k]);
    for (std::size_t i = k + 1; i < N; ++i) {
      const Real mag = std::fabs(ck[i]);
      if (mag > big) {
        big = mag;
        p = i;
      }
    }
    piv[k] = static_cast<int>(p);
    if (ck[p] == Real(0)) return static_cast<int>(k) + 1;
    if (p != k)
      for (std::size_t j = 0; j < N; ++j) std::swap(a[k + j * ld], a[p + j * ld]);
    scale_multipliers(ck, k + 1, N, ck[k]);
    for (std::size_t j = k + 1; j < N; ++j) {
      Real* cj = a + j * ld;
      const Real u = cj[k];
      for (std::size_t i = k + 1; i < N; ++i) cj[i] -= ck[i] * u;
    }
  }
  return 0;
}

template <class Real>
void subtract1(Real* __restrict b, const Real* __restrict c, Real x, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) b[i] -= c[i] * x;
}

}  // namespace

// Orders above 16: blocked right-looking elimination. Each panel of NB columns is factorised
// step by step (pivot, exchange of whole rows, multipliers, update of the
// panel's later columns); then its rows of U in the trailing columns are
// finished and the trailing block takes the panel's steps. Every element
// sees exactly the subtractions of the step-by-step elimination, in the
// same order, so the factors are those of the unblocked algorithm bit for
// bit: only the order in which different elements are worked on changes.
template <class Real>
int dense_lu_factor(Real* a, std::size_t n, std::size_t ld, int* piv) noexcept {
  switch (n) {
    case 1: return factor_small<Real, 1>(a, ld, piv);
    case 2: return factor_small<Real, 2>(a, ld, piv);
    case 3: return factor_small<Real, 3>(a, ld, piv);
    case 4: return factor_small<Real, 4>(a, ld, piv);
    case 5: return factor_small<Real, 5>(a, ld, piv);
    case 6: return factor_small<Real, 6>(a, ld, piv);
    case 7: return factor_small<Real, 7>(a, ld, piv);
    case 8: return factor_small<Real, 8>(a, ld, piv);
    case 9: return factor_small<Real, 9>(a, ld, piv);
    case 10: return factor_small<Real, 10>(a, ld, piv);
    case 11: return factor_small<Real, 11>(a, ld, piv);
    case 12: return factor_small<Real, 12>(a, ld, piv);
    case 13: return factor_small<Real, 13>(a, ld, piv);
    case 14: return factor_small<Real, 14>(a, ld, piv);
    case 15: return factor_small<Real, 15>(a, ld, piv);
    case 16: return factor_small<Real, 16>(a, ld, piv);
    default: break;
  }
  auto col = [a, ld](std::size_t j) { return a + j * ld; };
  for (std::size_t j0 = 0; j0 < n; j0 += NB) {
    const std::size_t j1 = std::min(j0 + NB, n);  // panel: columns j0 .. j1-1
    // 1. The panel, step by step.
    bool exchanged = false;
    ZeroSteps<Real, NB> zero(n);
    for (std::size_t k = j0; k < j1; ++k) {
      Real* ck = col(k);
      const std::size_t p = pivot_row(ck, k, n);
      piv[k] = static_cast<int>(p);
      if (ck[p] == Real(0)) return static_cast<int>(k) + 1;
      if (p != k) {
        exchanged = true;
        for (std::size_t j = j0; j < j1; ++j) std::swap(col(j)[k], col(j)[p]);
      }
      scale_multipliers(ck, k + 1, n, ck[k]);
      zero.start(k - j0, ck, k + 1);
      const std::size_t later = j1 - 1 - k;
      bool skips = false;
      for (std::size_t j = k + 1; j < j1; ++j) skips = skips || zero.skip(k - j0, col(j)[k]);
      if (!skips) {
        panel_step(col(k + 1), col(std::min(k + 2, j1 - 1)), col(std::min(k + 3, j1 - 1)), later, ck,
                   k + 1, n);
      } else {
        for (std::size_t j = k + 1; j < j1; ++j)
          if (!zero.skip(k - j0, col(j)[k])) axpy(col(j), ck, col(j)[k], k + 1, n);
      }
    }
    // The panel's exchanges in the other columns, one column at a time.
    for (std::size_t j = 0; j < n && exchanged; ++j) {
      if (j == j0) j = j1;
      if (j == n) break;
      Real* cj = col(j);
      for (std::size_t k = j0; k < j1; ++k)
        if (static_cast<std::size_t>(piv[k]) != k) std::swap(cj[k], cj[piv[k]]);
    }
    if (j1 == n) break;
    // 2. The trailing columns take the panel's steps: its rows of U first
    // (the unit lower solve), then the rows below; two columns that take all
    // four steps go through one pass together.
    if (j1 - j0 == NB) {
      const Real* l[NB] = {col(j0), col(j0 + 1), col(j0 + 2), col(j0 + 3)};
      constexpr unsigned all = (1u << NB) - 1;
      std::size_t j = j1;
      while (j < n) {
        const unsigned taken = rows_of_u(col(j), l[0], l[1], l[2], zero, j0);
        if (taken == all && j + 1 < n) {
          const unsigned next = rows_of_u(col(j + 1), l[0], l[1], l[2], zero, j0);
          if (next == all) {
            update2x4(col(j), col(j + 1), l[0], l[1], l[2], l[3], j0, n);
          } else {
            rows_below_panel(col(j), l, taken, j0, n);
            rows_below_panel(col(j + 1), l, next, j0, n);
          }
          j += 2;
          continue;
        }
        rows_below_panel(col(j), l, taken, j0, n);
        ++j;
      }
    } else {
      for (std::size_t j = j1; j < n; ++j) {
        Real* cj = col(j);
        for (std::size_t k = j0; k + 1 < j1; ++k)
          if (!zero.skip(k - j0, cj[k])) axpy(cj, col(k), cj[k], k + 1, j1);
        for (std::size_t k = j0; k < j1; ++k)
          if (!zero.skip(k - j0, cj[k])) axpy(cj, col(k), cj[k], j1, n);
      }
    }
  }
  return 0;
}

// Both substitutions go four columns at a time: the columns' own small
// triangle first, then one pass over the rest of b that takes the four
// columns' products in the order the column-by-column substitution would
// (increasing k forward, decreasing k backward).
namespace {

template <class Real>
inline void solve(const Real* a, std::size_t n, std::size_t ld, const int* piv, Real* b) {
  auto col = [a, ld](std::size_t j) { return a + j * ld; };
  // 1. The exchanges, in the order they were made.
  for (std::size_t k = 0; k < n; ++k) {
    const auto p = static_cast<std::size_t>(piv[k]);
    if (p != k) std::swap(b[k], b[p]);
  }
  // 2. L*y = P*b (unit diagonal), forward.
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const Real *c0 = col(k), *c1 = col(k + 1), *c2 = col(k + 2), *c3 = col(k + 3);
    const Real y0 = b[k];
    b[k + 1] -= c0[k + 1] * y0;
    b[k + 2] -= c0[k + 2] * y0;
    b[k + 3] -= c0[k + 3] * y0;
    const Real y1 = b[k + 1];
    b[k + 2] -= c1[k + 2] * y1;
    b[k + 3] -= c1[k + 3] * y1;
    const Real y2 = b[k + 2];
    b[k + 3] -= c2[k + 3] * y2;
    const Real y3 = b[k + 3];
    subtract4(b, c0, c1, c2, c3, y0, y1, y2, y3, k + 4, n);
  }
  for (; k + 1 < n; ++k) subtract1(b, col(k), b[k], k + 1, n);
  // 3. U*x = y, backward: the last n mod 4 columns one at a time, then
  // groups of four.
  k = n;
  for (; k % 4 != 0; --k) {
    const Real x = b[k - 1] /= col(k - 1)[k - 1];
    subtract1(b, col(k - 1), x, 0, k - 1);
  }
  for (; k >= 4; k -= 4) {
    const std::size_t k0 = k - 4;
    const Real *c0 = col(k0), *c1 = col(k0 + 1), *c2 = col(k0 + 2), *c3 = col(k0 + 3);
    const Real x3 = b[k0 + 3] /= c3[k0 + 3];
    b[k0 + 2] -= c3[k0 + 2] * x3;
    b[k0 + 1] -= c3[k0 + 1] * x3;
    b[k0] -= c3[k0] * x3;
    const Real x2 = b[k0 + 2] /= c2[k0 + 2];
    b[k0 + 1] -= c2[k0 + 1] * x2;
    b[k0] -= c2[k0] * x2;
    const Real x1 = b[k0 + 1] /= c1[k0 + 1];
    b[k0] -= c1[k0] * x1;
    const Real x0 = b[k0] /= c0[k0];
    subtract4(b, c3, c2, c1, c0, x3, x2, x1, x0, 0, k0);
  }
}

}  // namespace

// Orders up to 8 get the same code with the order a constant.
template <class Real>
void dense_lu_solve(const Real* a, std::size_t n, std::size_t ld, const int* piv, Real* b) noexcept {
  switch (n) {
    case 1: return solve(a, 1, ld, piv, b);
    case 2: return solve(a, 2, ld, piv, b);
    case 3: return solve(a, 3, ld, piv, b);
    case 4: return solve(a, 4, ld, piv, b);
    case 5: return solve(a, 5, ld, piv, b);
    case 6: return solve(a, 6, ld, piv, b);
    case 7: return solve(a, 7, ld, piv, b);
    case 8: return solve(a, 8, ld, piv, b);
    default: return solve(a, n, ld, piv, b);
  }
}

template <class Real>
void dense_lu_solve_transposed(const Real* a, std::size_t n, std::size_t ld, const int* piv,
                               Real* b) noexcept {
  auto col = [a, ld](std::size_t j) { return a + j * ld; };
  // 1. U^T z = b: U's column i is row i of U^T.
  for (std::size_t i = 0; i < n; ++i) {
    const Real* ci = col(i);
    Real s = b[i];
    for (std::size_t k = 0; k < i; ++k) s -= ci[k] * b[k];
    b[i] = s / ci[i];
  }
  // 2. L^T w = z (unit diagonal), from the last row up.
  for (std::size_t i = n; i-- > 0;) {
    const Real* ci = col(i);
    Real s = b[i];
    for (std::size_t k = i + 1; k < n; ++k) s -= ci[k] * b[k];
    b[i] = s;
  }
  // 3. x = P^T w: the exchanges in reverse.
  for (std::size_t k = n; k-- > 0;) {
    const auto p = static_cast<std::size_t>(piv[k]);
    if (p != k) std::swap(b[k], b[p]);
  }
}

template int dense_lu_factor<float>(float*, std::size_t, std::size_t, int*) noexcept;
template int dense_lu_factor<double>(double*, std::size_t, std::size_t, int*) noexcept;
template void dense_lu_solve<float>(const float*, std::size_t, std::size_t, const int*, float*) noexcept;
template void dense_lu_solve<double>(const double*, std::size_t, std::size_t, const int*, double*) noexcept;
template void dense_lu_solve_transposed<float>(const float*, std::size_t, std::size_t, const int*,
                                               float*) noexcept;
template void dense_lu_solve_transposed<double>(const double*, std::size_t, std::size_t, const int*,
                                                double*) noexcept;

}  // namespace ode::linalg
