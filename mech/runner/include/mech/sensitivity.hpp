// Forward sensitivities of one run of a mechanism: with the run's own
// settings (mech/run_settings.hpp, checked as a run's are), the state and
// S = dy/dp along each direction (a rate multiplier, d/d ln k_j at its
// value, or an initial value, d/d ln y0_i) at each output time, on the
// tangent-linear Rosenbrock integration of ode/sensitivity/.
//
// The cost grows with the directions: each adds a solve per stage and two
// products with the mechanism's terms per stage to every step, on the
// step's own factors. Every rate of a small file is cheap; every rate of the
// MCM is as many directions as reactions.
//
// Nothing here prints or opens a file; on_row gets each row as it is made.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mech/compiled.hpp"
#include "mech/run_settings.hpp"
#include "mech/sensitivity_model.hpp"
#include "ode/solver.hpp"

namespace mech {

struct SensitivityRequest {
  std::vector<SensitivityDirection> directions;
  // The sensitivities take part in the error test (off: the state alone
  // decides the steps, as KPP's and CVODES' default is).
  bool in_error_test = false;
  // A species whose integral over the run is wanted too, with its
  // derivative along each direction.
  std::optional<std::size_t> integral_of;
};

// t, the state (size n), S (directions x n, direction by direction) and,
// when asked for, the integral from t0 to t followed by its derivative
// along each direction (else empty); false stops the run.
using SensitivityRowFn = std::function<bool(double t, std::span<const double> y, std::span<const double> s,
                                            std::span<const double> integral)>;

struct SensitivityResult {
  std::vector<std::string> errors;  // bad settings or request: nothing was integrated
  ode::Status status = ode::Status::success;
  double t_reached = 0;
  std::size_t rows = 0;
  long steps = 0, rejected = 0;
  double wall_seconds = 0;
  bool ok() const { return errors.empty() && (status == ode::Status::success || status == ode::Status::observer_stop); }
};

SensitivityResult forward_sensitivities(const Compiled& compiled, const RunSettings& settings,
                                        const SensitivityRequest& request, const SensitivityRowFn& on_row);

// The directions a list names: reaction tags separated by commas (R1,R7),
// or "rates" (every reaction), "init" (every variable species' initial
// value), "all" (both). "" on success, else what is wrong.
std::string parse_directions(const Compiled& compiled, std::string_view list, std::vector<SensitivityDirection>& out);
// "R7" (a reaction's tag, or its number from 1 when it has none) or
// "init(O3)".
std::string direction_name(const Compiled& compiled, const SensitivityDirection& direction);

}  // namespace mech
