// The benchmark problems as the peers see them (double precision), their
// reference solutions, and the error measure every integrator is judged by.
#pragma once

#include "ode/contracts.hpp"
#include "problems/runs.hpp"

namespace bench {

enum class ProblemId { kinetics, robertson, chain10, chain20, chain50, oscillator };
inline constexpr ProblemId ALL_PROBLEMS[] = {ProblemId::kinetics, ProblemId::robertson,
                                             ProblemId::chain10, ProblemId::chain20,
                                             ProblemId::chain50};

const char* name_of(ProblemId id);

// Sets the model's program-wide constants and returns the run.
problems::Setup setup_of(ProblemId id);

// The same model in double: f(y) and its Jacobian, column-major with
// leading dimension n. Valid after setup_of(id). None depends on x.
struct DoubleModel {
  int n;
  void (*f)(const double* y, double* dydx);
  void (*jac)(const double* y, double* jac);
};
DoubleModel double_model(ProblemId id);

// States at the output points: y[k][i].
struct Trajectory {
  double y[problems::MAX_POINTS][ode::NMAX] = {};
};

// Closed form for the program's problem and the oscillator; for the others a double-precision
// Rosenbrock integration at rtol 1e-12 (its own error is far below any
// error compared here).
void reference(ProblemId id, const problems::Setup& setup, Trajectory& ref);

// Error reached: the largest |y - y_ref| / (|y_ref| + ERROR_FLOOR) over all
// components and output points: a relative error, components below the floor
// measured against the floor.
inline constexpr double ERROR_FLOOR = 1e-10;
double error_of(const Trajectory& got, const Trajectory& ref, const problems::Setup& setup);
void to_trajectory(const problems::Solution& solution, Trajectory& out);

// What an integration did, summed over a run.
struct Counts {
  long steps = 0;     // accepted steps
  long rejected = 0;  // rejected attempts
  long rhs = 0;       // derivative evaluations
  long jac = 0;       // Jacobian evaluations
  long lu = 0;        // LU factorisations
};

}  // namespace bench
