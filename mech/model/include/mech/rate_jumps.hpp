// The jumps of a compiled mechanism's rates of time (mech/time_jumps.hpp)
// for a run: the reactions' coefficients with the file's quantities and
// the run's environment.
#pragma once

#include <cstdint>
#include <span>

#include "mech/compiled.hpp"
#include "mech/environment.hpp"
#include "mech/time_jumps.hpp"

namespace mech {

// The times in (from, to) where the coefficient of some reaction of
// `reactions` jumps, at `temperature`, merged. Allocates: made before a
// run integrates, not during it.
TimeJumps rate_jumps(const Compiled& compiled, std::span<const std::uint32_t> reactions,
                     const Environment& environment, double temperature, double from, double to);

}  // namespace mech
