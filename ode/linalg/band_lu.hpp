// Banded LU factorisation with partial pivoting, and the solve with its
// factors, for float and double: O(n*kl*(kl+ku)) work instead of O(n^3).
//
// Storage (the band layout of LAPACK's GBTRF): kl sub-diagonals, ku
// super-diagonals, ldab >= 2*kl + ku + 1, 0-based
//   A(i,j) at ab[(kl + ku + i - j) + j*ldab]  for max(0, j-ku) <= i <= min(n-1, j+kl).
// Rows 0 .. kl-1 of every column are workspace for the fill-in that row
// exchanges bring into U (up to kl + ku super-diagonals); the caller need not
// clear them, the factoriser does. No allocation, no static state.
//
// Rounding rule as for the dense LU (ode/linalg/dense_lu.hpp): each element
// takes its products one at a time in increasing k, each rounded to Real, a
// multiplier is the element times the pivot's reciprocal (divided by a
// subnormal pivot). On a banded matrix the pivots, the factors' U and the
// solutions equal those of dense_lu_factor/dense_lu_solve on the same matrix
// (as values: where the dense LU subtracts a product with a zero, a zero's
// sign may differ).
#pragma once

#include <cstddef>

namespace ode::linalg {

// Factorises P*A = L*U in place.
//   ab   in/out  the band of A; out: U in rows 0 .. kl+ku (kl+ku
//                super-diagonals), the multipliers of each step's column in
//                rows kl+ku+1 .. 2*kl+ku. Unlike the dense factors, the
//                multipliers stay where their step left them: later
//                exchanges do not move them.
//   n    in      order, >= 1; 0 <= kl, ku <= n-1 (not checked).
//   piv  out     piv[k]: the row exchanged with row k at step k (0-based),
//                k <= piv[k] <= k+kl. Pivot: the largest magnitude, the first
//                of equal ones.
// Returns 0, or k+1 for the first column k whose pivot is exactly zero; the
// factors are then not usable for solving.
template <class Real>
int band_lu_factor(Real* ab, std::size_t n, int kl, int ku, std::size_t ldab, int* piv) noexcept;

// Solves A*x = b with the factors of band_lu_factor (which returned 0):
// b in, x out. ab and piv are not changed. Cost ~n*(2*kl + ku)
// multiply-subtracts.
template <class Real>
void band_lu_solve(const Real* ab, std::size_t n, int kl, int ku, std::size_t ldab, const int* piv,
                   Real* b) noexcept;

// Solves A^T*x = b with the same factors: the steps made M*A = U with
// M = L_{n-2}^-1 P_{n-2} ... L_0^-1 P_0, so x = M^T U^-T b: U^T z = b forward
// (each z(j) from U's column j, kl+ku entries above its diagonal), then for
// j from the last step down each step's column of multipliers transposed
// (z(j) less its dot product with z(j+1 ..)) and its exchange. b in, x out.
template <class Real>
void band_lu_solve_transposed(const Real* ab, std::size_t n, int kl, int ku, std::size_t ldab,
                              const int* piv, Real* b) noexcept;

}  // namespace ode::linalg
