// The scalar floor of the program's run: its floating-point work with
// nothing else. Each attempt of the run becomes one Rosenbrock attempt on the
// three-equation model written for exactly n = 3 (every loop of fixed length,
// unrolled by the compiler), without pivot search, row exchanges, copies,
// calls or checks: only the matrix build, the factorisation, four solves, two
// derivative evaluations, the combinations, the error norm and one power;
// each step adds the driver's derivative evaluation and error scale.
#pragma once

namespace bench {

// Runs attempts attempts and steps driver steps; returns a value that
// depends on all of them, so that none can be optimised away.
double scalar_floor(long attempts, long steps);

}  // namespace bench
