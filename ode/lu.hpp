// Dense LU decomposition and solve for column-major matrices.
//
// Matrices are column-major with leading dimension ld (at least n): element
// (i,j) at offset (i-1) + (j-1)*ld. Only the leading n-by-n corner is used.
// Every element formula runs in double from the stored floats, subtracting
// term by term in index order, and is rounded once when stored.
#pragma once

namespace ode {

// Rows ludcmp can scale (its static rowscale array).
inline constexpr int LU_MAXROWS = 500;

// Pivot that replaces an exactly zero one: the float nearest 1e-20.
inline constexpr float PIVOT_FLOOR = 1.0e-20f;

// Crout LU decomposition with implicit (row-scaled) partial pivoting.
//   a       in/out  the matrix A; out: its LU factors with rows exchanged as
//                   recorded in perm (U on and above the diagonal, the
//                   multipliers of unit-lower L below it).
//   n       in      order, 1 .. LU_MAXROWS (checked: capacity_stop).
//   ld      in      leading dimension of a (not checked).
//   perm    out     perm(j): the row exchanged with row j at column j.
//   parity  out     +1 after an even number of exchanges, -1 after an odd one.
// A row with no non-zero element gives the pause "singular matrix in ludcmp"
// and an infinite row scale; the factors then hold non-finite values. Of
// equal pivot weights the later row wins; when no candidate of a column has
// a comparable weight (all NaN) the diagonal row is kept. A zero pivot is
// replaced by PIVOT_FLOOR without a message. Cost ~n^3/3 multiply-adds.
// Static storage: not reentrant.
void ludcmp(float* a, const int& n, const int& ld, int* perm, float& parity);

// Solves A*v = b with the factors and exchanges from ludcmp.
//   a, perm in      from ludcmp; not changed.
//   b       in/out  right-hand side; out: the solution v.
// Leading zeros of the exchanged right-hand side are skipped in the forward
// substitution. No storage of its own; cost ~n^2 multiply-adds.
void lusolve(const float* a, const int& n, const int& ld, const int* perm, float* b);

}  // namespace ode
