// Dense LU factorisation with partial pivoting, and the solve with its
// factors, for float and double.
//
// Column-major storage, 0-based: A(i,j) at a[i + j*ld], ld >= n. Only the
// leading n-by-n corner is read or written. No allocation, no static state:
// any number of calls may run at once on different matrices.
//
// Rounding rule: every element of the factors is the element of A minus its
// products l(i,k)*u(k,j), subtracted one at a time in increasing k, each
// product and each difference rounded to Real (no fused multiply-add); a
// multiplier is the element times the reciprocal of its pivot, or the
// element divided by the pivot when the pivot's magnitude is below the
// smallest normal number (whose reciprocal would overflow). Above order 16
// a step k subtracts nothing from a column j whose u(k,j) is zero while the
// step's multipliers are all finite: those products are all zero, so on
// matrices with structural zeros (bands, chains) the work shrinks without
// changing a value. The only bits that can differ from subtracting the
// zeros are a -0.0 element's: it stays -0.0 where subtracting a -0.0
// product would make it +0.0. Subtraction makes a -0.0 only from a -0.0, so
// on a matrix without -0.0 entries the factors are those of the full
// elimination bit for bit, NaN and infinity included. The results are therefore fixed by the
// source: the same bits on every compiler, level and vector width.
#pragma once

#include <cstddef>

namespace ode::linalg {

// Factorises P*A = L*U in place.
//   a    in/out  A; out: U on and above the diagonal, the multipliers of the
//                unit-lower L below it, rows exchanged across all columns.
//   n    in      order, >= 1 (not checked).
//   ld   in      leading dimension, >= n (not checked).
//   piv  out     piv[k]: the row exchanged with row k at step k (0-based),
//                piv[k] >= k. The pivot of a column is its largest magnitude
//                on or below the diagonal; of equal magnitudes the first.
// Returns 0, or k+1 for the first column k whose pivot is exactly zero; the
// factorisation stops there and the factors are not usable for solving.
// Cost ~n^3/3 multiply-subtracts.
template <class Real>
int dense_lu_factor(Real* a, std::size_t n, std::size_t ld, int* piv) noexcept;

// Solves A*x = b with the factors and exchanges of dense_lu_factor (which
// returned 0): b in, x out. a and piv are not changed. The forward pass
// subtracts l(i,k)*y(k) in increasing k, the backward pass u(i,k)*x(k) in
// decreasing k, and divides by the pivot. Cost ~n^2 multiply-subtracts.
template <class Real>
void dense_lu_solve(const Real* a, std::size_t n, std::size_t ld, const int* piv, Real* b) noexcept;

// Solves A^T*x = b with the same factors and exchanges: A^T = U^T L^T P, so
// U^T z = b forward (each z(i) from the dot product of U's column i above
// the diagonal, taken in increasing k, then divided by the pivot), L^T w = z
// backward (L's column i below the diagonal, in increasing k), and the
// exchanges undone in the reverse of the order they were made. b in, x out.
// Cost ~n^2 multiply-subtracts.
template <class Real>
void dense_lu_solve_transposed(const Real* a, std::size_t n, std::size_t ld, const int* piv,
                               Real* b) noexcept;

}  // namespace ode::linalg
