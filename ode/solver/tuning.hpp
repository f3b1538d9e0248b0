// The driver's tuning constants in one place (the step-size controller's
// own are in controller.hpp). Each enters its formula exactly where the
// literal stood before it had a name, so that results do not move.
#pragma once

#include <cstddef>

namespace ode::detail {

// Fixed storage: stages and dense-output terms of the largest method, event
// functions per problem (their values at the step's ends).
inline constexpr std::size_t MAX_STAGES = 8;
inline constexpr std::size_t MAX_DENSE_TERMS = 3;
inline constexpr std::size_t MAX_EVENT_FUNCTIONS = 32;

// Consecutive attempts that may fail (singular matrix, non-finite values)
// with ever smaller steps before the integration gives up.
inline constexpr int MAX_SINGULAR = 6;
inline constexpr int MAX_NON_FINITE = 12;

// The matrix setup of a method that tolerates an old Jacobian
// (matrix_setup.hpp): J is formed afresh after this many accepted steps, and
// the factors are kept while the shift is within this ratio of the
// factorised one (CVODE's msbp and dgmax).
inline constexpr long MAX_JACOBIAN_AGE = 20;
inline constexpr double SHIFT_RATIO_LIMIT = 0.3;

// Iterative refinement under Refine::automatic (refined_solve.hpp): below
// PROBE_RTOL every PROBE_INTERVAL-th attempt forms the correction of its
// first solve; one larger than SOLVE_ROUNDING_SHARE * rtol times the
// solution turns refinement on for the rest of the run. On the test
// problems (Rodas5P, rtol 1e-8 .. 1e-10) E5 turns it on from t ~ 1e3 at
// 1e-8 and from t ~ 10 .. 30 tighter, its error against a long double
// reference falling from 5e-7 / 1e-6 / 3e-7 to 1e-7 / 1e-9 / 1.4e-10;
// Robertson to 1e11 from t ~ 1e5 .. 4e7, Van der Pol at 1e-9, 1e-10 and
// OREGO at 1e-9 as well, with no gain; HIRES and POLLU never.
inline constexpr double PROBE_RTOL = 1e-6;
inline constexpr long PROBE_INTERVAL = 8;
inline constexpr double SOLVE_ROUNDING_SHARE = 1e-4;

// Cuts of a step that failed before its error could be measured (singular
// matrix, non-finite values), and of the very first step when its error
// test fails: the controller has nothing to go on yet.
inline constexpr double FAILURE_CUT = 0.25;
inline constexpr double FIRST_STEP_CUT = 0.1;

// Non-negativity: a step that drives a component below zero is cut to land
// this fraction of the way to zero, to no less than the smallest cut; from a
// component already at zero it is cut to the smallest.
inline constexpr double NON_NEGATIVE_LANDING = 0.9;
inline constexpr double NON_NEGATIVE_SMALLEST_CUT = 0.1;

// A step that would stop short of the end by less than this fraction of
// itself is stretched to land on it.
inline constexpr double STRETCH_TO_END = 1.01;

// A step at or below this many units of roundoff of t cannot move t.
inline constexpr double T_RESOLUTION_ULPS = 4;
// The first step is never estimated below this many units of roundoff of
// t0: an estimate that small (very fast components against tight absolute
// tolerances, late in time) would end the run before it starts, where a
// step at the resolution of t is often accepted by a stiff method.
inline constexpr double FIRST_STEP_RESOLUTION_ULPS = 4 * T_RESOLUTION_ULPS;

// The initial step estimate (initial_step.hpp, after Hairer's codes): sizes
// of y and f below SMALL_NORM give the probe DEFAULT_STEP, else the explicit
// Euler probe is EULER_FRACTION of |y| / |f|; the step aims at an error of
// FIRST_ERROR from the larger of |f| and |f'|, or, where both are below
// FLAT_SECOND, is max(MIN_FLAT_STEP, probe * FLAT_FRACTION); it never
// exceeds MAX_GROWTH times the probe.
inline constexpr double SMALL_NORM = 1e-5;
inline constexpr double DEFAULT_STEP = 1e-6;
inline constexpr double EULER_FRACTION = 0.01;
inline constexpr double FIRST_ERROR = 0.01;
inline constexpr double FLAT_SECOND = 1e-15;
inline constexpr double MIN_FLAT_STEP = 1e-6;
inline constexpr double FLAT_FRACTION = 1e-3;
inline constexpr double MAX_GROWTH = 100;

}  // namespace ode::detail
