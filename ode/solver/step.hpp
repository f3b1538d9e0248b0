// The face of one method family to the driver (driver.hpp): what the
// method is (orders, dense-output terms, whether it solves with J, the shift
// of its iteration matrix, whether an old J will do), one attempt of a step
// on a linear system the driver has set up (matrix_setup.hpp), and the
// continuous extension of an accepted one. The
// driver holds a step through this face, so that the method may change
// between steps; each attempt is one virtual call, and the loops inside it
// are the family's own templates on its coefficients.
#pragma once

#include <cstddef>

#include "ode/linalg/linear_system.hpp"
#include "ode/solver/counted_rhs.hpp"
#include "ode/solver/refined_solve.hpp"

namespace ode::detail {

struct StepTraits {
  int order;                // of the solution
  int embedded_order;       // of the solution less the error estimate
  std::size_t dense_terms;  // vectors of the continuous extension
  bool implicit;            // solves with d*I - J: needs the Jacobian
  // d = iteration_shift(h, gamma) (iteration_shift.hpp), gamma as the
  // method rounds it; 0 for an explicit method.
  double gamma = 0;
  // The method keeps its order with any matrix in place of J (a W-method):
  // the Jacobian and the factors of an earlier step, for an earlier shift,
  // may serve again.
  bool tolerates_old_jacobian = false;
};

// The vectors of one step, n each (k: MAX_STAGES * n, terms:
// MAX_DENSE_TERMS * n). f, ft: f and df/dt at (t, y); fnew: f at the
// accepted (t + h, ynew), formed by the driver.
template <class Real>
struct StepBuffers {
  const Real *y, *f, *ft;
  Real *ystage, *fstage, *k, *ynew, *err;
  const Real* fnew;
  Real* terms;
  std::size_t n;
};

template <class Real>
class Step {
 public:
  explicit constexpr Step(StepTraits traits) : traits_(traits) {}
  virtual ~Step() = default;
  const StepTraits& traits() const { return traits_; }

  // A step of h from (t, y) into ynew with its error estimate in err. An
  // implicit method's system is built for the shift of h (or, for one that
  // tolerates it, an earlier one) and factorised.
  virtual void attempt(const linalg::LinearSystem<Real>& system, CountedRhs<Real>& rhs, Real t,
                       Real h, const StepBuffers<Real>& b) const = 0;
  // The same attempt with its solves refined or probed (refined_solve.hpp).
  virtual void attempt_refined(const RefinedSolve<Real>& solve, CountedRhs<Real>& rhs, Real t,
                               Real h, const StepBuffers<Real>& b) const = 0;
  // The continuous extension of the accepted step of h into terms.
  virtual void form_dense_terms(Real h, const StepBuffers<Real>& b) const = 0;

 protected:
  Step(const Step&) = default;
  Step& operator=(const Step&) = default;

 private:
  StepTraits traits_;
};

}  // namespace ode::detail
