// E5 integrated in long double by Boost.Odeint's rosenbrock4, a reference
// whose own rounding (some 1e-10 of y1 at t = 1e9) lies below what the
// double solver is asked for. Behind a plain interface: Boost 1.74's uBLAS
// is built as C++17.
#pragma once

#include <cstddef>

namespace solver_validation {

// The state at each of times[0 .. count) (increasing, from t = 0) into
// states, four values a row, at relative tolerance rtol and absolute
// 1e-14 rtol.
void e5_long_double(const double* times, std::size_t count, double rtol, double* states);

}  // namespace solver_validation
