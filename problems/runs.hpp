// The integration runs that the benchmarks time and the allocation test
// watches: each problem through its output points, with the program's driver
// (odeint) or the carrying one (odeint_carry), into a caller-provided record.
#pragma once

#include "ode/contracts.hpp"

namespace problems {

inline constexpr int MAX_POINTS = 50;

// The state at each output point, and the step counts summed over the run.
struct Solution {
  int n = 0;
  int npoints = 0;
  float x[MAX_POINTS] = {};
  float y[MAX_POINTS][ode::NMAX] = {};
  int nstepok = 0;
  int nstepbad = 0;
};

// Which driver, and its tolerances: odeint takes rtol alone (its absolute
// floor is the fixed 1e-30); odeint_carry also takes atol for every component.
struct Driver {
  bool carry = false;
  float rtol = 1e-6f;
  float atol = 0.0f;
};

// The program's run: A <=> B -> C from 0 in fifty intervals of 0.1 with the
// program's rate constants and first step 0.001. With the default Driver
// this is exactly the computation of the program.
void run_kinetics(const Driver& driver, Solution& out);

// Robertson from (1, 0, 0), output at 1e-4, 1e-3, ..., 1e5; first step 1e-6.
void run_robertson(const Driver& driver, Solution& out);

// The chain of size n, slow rate first unless fast_first, output at
// 1, 2, ..., 10; first step 1e-3.
void run_chain(const Driver& driver, int n, bool fast_first, Solution& out);

// Output points of the runs above, for reference solutions.
void kinetics_points(float* x, int& npoints);
void robertson_points(float* x, int& npoints);
void chain_points(float* x, int& npoints);

}  // namespace problems
