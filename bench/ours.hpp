// The library's runs, and a counting replay of them for the tables.
#pragma once

#include "bench/problem_set.hpp"

namespace bench {

// Integrates once with the model routines wrapped in counters (so not the
// timed path) and returns what the run did. A Rosenbrock attempt evaluates
// the derivatives twice, a Cash-Karp trial five times.
Counts count_ours(const problems::Setup& setup, const problems::Driver& driver,
                  bool explicit_stepper = false);

}  // namespace bench
