// Boost.Odeint's rosenbrock4 through integrate_times, with the error
// controller alone or with dense output.
#pragma once

#include "bench/problem_set.hpp"

namespace bench {

struct BoostConfig {
  double rtol;
  double atol;
  bool dense_output;
};

// Integrates model from setup.y0 through setup.points; counts what it did.
void boost_rosenbrock(const DoubleModel& model, const problems::Setup& setup,
                      const BoostConfig& config, Trajectory& out, Counts& counts);

// Boost.Odeint's runge_kutta_cash_karp54 with its error controller through
// integrate_times, for the non-stiff problem (Jacobian unused).
void boost_cash_karp(const DoubleModel& model, const problems::Setup& setup, double rtol,
                     double atol, Trajectory& out, Counts& counts);

}  // namespace bench
