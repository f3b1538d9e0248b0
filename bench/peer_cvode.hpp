// SUNDIALS CVODE: BDF with Newton iteration, the dense direct solver and the
// analytic Jacobian. One solver object is made per problem and
// re-initialised for every solve, as a caller that solves repeatedly would.
#pragma once

#include "bench/problem_set.hpp"

namespace bench {

class Cvode {
 public:
  explicit Cvode(const DoubleModel& model);
  ~Cvode();
  Cvode(const Cvode&) = delete;
  Cvode& operator=(const Cvode&) = delete;

  // Integrates from setup.y0 through setup.points at rtol and a scalar atol.
  // False when CVODE gave up.
  bool solve(const problems::Setup& setup, double rtol, double atol, Trajectory& out,
             Counts& counts);

 private:
  DoubleModel model_;
  void* context_ = nullptr;  // SUNContext
  void* memory_ = nullptr;
  void* y_ = nullptr;        // N_Vector
  void* matrix_ = nullptr;   // SUNMatrix
  void* solver_ = nullptr;   // SUNLinearSolver
};

}  // namespace bench
