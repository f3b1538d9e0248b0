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
// depends on all of them, so that none can be optimised away. This floor
// keeps the method's dependencies: each stage waits for the solve before it.
double scalar_floor(long attempts, long steps);

// About the same count of double operations per attempt and per step (32
// divisions, 96 multiplications, 88 additions, one power per attempt; 8
// multiplications and 8 additions per step) as a plain scalar loop over
// eight independent accumulators: the run's arithmetic at the machine's
// throughput, as if no operation waited for another.
double throughput_floor(long attempts, long steps);

}  // namespace bench
