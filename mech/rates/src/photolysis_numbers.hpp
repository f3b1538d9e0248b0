// Photolysis numbers a run gives itself (--define J57=EXPR, Python's
// define={"J57": ...}): the MCM's list lacks some that files use (J(57) of
// older exports, a model's own channels such as j(1300)), and a run may
// replace one it has. They are computed after the environment's
// quantities, each an expression of TIME, TEMP and all of those (ZENITH
// included), into the array of quantities from PHOTOLYSIS_AT: their count,
// then a number and its value for each. J(N) looks there first.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mech/environment.hpp"

namespace mech::detail {

// The number of a name J<digits> ("J57", "j1300"), or nothing.
std::optional<double> photolysis_definition_number(std::string_view name);

// Makes photolysis number `number` the expression `text` (a later one of
// the same number replaces it). "" or the problem, with `name` as given.
std::string define_photolysis(Environment& environment, double number, std::string_view name, std::string_view text);

// Fills out[PHOTOLYSIS_AT ..] from the quantities already in out[0 ..
// QUANTITY_COUNT), at context's TEMP and TIME. Allocation-free.
void photolysis_values(const RateContext& context, const Environment& environment, double* out);

// The value the run gives photolysis number `number`, from quantities
// filled as above, or nothing.
std::optional<double> defined_photolysis(const double* quantities, double number);

}  // namespace mech::detail
