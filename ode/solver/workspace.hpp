// The vectors a run works in, carved from the solver's storage afresh on
// each integrate() call (the linear system's own storage is bound to it
// separately, ode/linalg/linear_system.hpp).
#pragma once

#include <cstddef>

#include "ode/solver/step.hpp"
#include "ode/solver/tuning.hpp"

namespace ode::detail {

// Vectors of n: thirteen single ones, the stages and the dense-output terms;
// and n long doubles, the refined solves' residual sums.
inline constexpr std::size_t WORK_VECTORS = 13 + MAX_STAGES + MAX_DENSE_TERMS;

template <class Real>
struct Workspace {
  Real *y, *f, *ft, *ystage, *fstage, *k, *ynew, *err, *terms, *fnew, *work, *fwork;
  Real *event_y, *event_g, *g0, *g1, *gwork, *sink;
  Real *solve_copy, *correction, *probed;  // refined_solve.hpp
  long double* sums;

  StepBuffers<Real> step_buffers(std::size_t n) const {
    return {y, f, ft, ystage, fstage, k, ynew, err, fnew, terms, n};
  }
};

}  // namespace ode::detail
