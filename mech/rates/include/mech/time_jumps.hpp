// Where a rate coefficient of time jumps: the times at which FLOOR or MOD
// of TIME (written in the rate, in a quantity it reads, or in a run's
// definition of one) changes its whole-number part, so that a run can end
// its steps there instead of stepping across a discontinuity its error test
// would only see as a failed step.
//
// The analysis follows the expression's program and classifies every value
// by how it moves with TIME between the jumps found so far: constant, held
// (constant between jumps), a straight line (TIME times a held value plus a
// held value), or some other continuous function. FLOOR of a held value
// jumps where it does; FLOOR of a straight line jumps where the line
// crosses a whole number, which is worked out within each piece; MOD(A, P)
// with A a straight line and P held jumps where A crosses a multiple of P.
// FLOOR or MOD of anything else (a concentration, COS(TIME), a product of
// two lines) has jumps this does not work out: the analysis says so and
// gives no times for it rather than guessing. Any other operation joins the
// jumps of its operands (a stop where nothing jumps only shortens a step).
//
// Each jump time is the first double t at which the program's own double
// arithmetic yields the new whole number, found by bisection on the
// evaluated value around the straight line's crossing: the stop is the
// time at which the value changes, not a nearby one.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "mech/environment.hpp"
#include "mech/rate_expression.hpp"

namespace mech {

// More jumps than this in one run are not listed (the run would take at
// least as many steps): the analysis reports them as not worked out.
inline constexpr std::size_t MAX_TIME_JUMPS = 100000;

// What the analysis evaluates: the run's temperature, CFACTOR and
// environment, and the file's own quantities (#INLINE F90_RCONST), in
// their order (those that read a concentration see 0 when evaluated).
struct JumpContext {
  double temperature = 0;
  double cfactor = 1;
  const Environment* environment = nullptr;  // null: the default one
  std::span<const RateExpression> file_quantities;
};

struct TimeJumps {
  std::vector<double> times;  // increasing, each in (from, to), once
  // Why some jumps were not worked out ("FLOOR of a concentration"), one
  // reason per expression that has them; empty when every jump is listed.
  std::vector<std::string> unknown;
  // Whether some time was worked out from an expression that reads TEMP
  // (or a quantity, which may): then another temperature may move it.
  bool of_temperature = false;
};

// The jump times in (from, to) of every expression of `rates`, merged.
// from >= to lists no times but still classifies (unknown is filled):
// that is what a check without a run's times needs.
TimeJumps time_jumps(std::span<const RateExpression* const> rates, const JumpContext& context, double from,
                     double to);

// Why the jumps of `rate` cannot be worked out, or "" when they can (none,
// or all found by time_jumps), with the default environment.
std::string unknown_jumps(const RateExpression& rate, std::span<const RateExpression> file_quantities);

}  // namespace mech
