// The factorisation that SUNDIALS' dense GETRF performs (right-looking LU
// with partial pivoting on the largest magnitude, rank-1 updates of the
// trailing columns, in double), compiled here with this project's flags.
// Debian's SUNDIALS library is built without optimisation, so its own
// GETRF is timed too but is no fair measure of the method; this one is.
#pragma once

namespace bench {

// a: n-by-n, column-major, leading dimension n; pivot rows into p.
void getrf_reference(double* a, int n, int* p);

}  // namespace bench
