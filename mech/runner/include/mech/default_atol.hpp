// The absolute tolerance a mechanism run takes when none is given. The
// tolerance is in the file's own units, so one number cannot fit every
// file: a file in molecules cm-3 holds concentrations from about 1e4 (OH at
// night) to 1e19 (the air), where 1e-12 asks for digits no reader wants
// and costs the MCM's day 15,309 steps. Such a file gets
// CONCENTRATION_ATOL, the value KPP's examples run with; any other keeps
// PLAIN_ATOL. docs/mechanisms.md (Tolerances) has the measurements.
#pragma once

#include <string>

#include "mech/mechanism.hpp"

namespace mech {

inline constexpr double CONCENTRATION_ATOL = 1.0;  // molecules cm-3
inline constexpr double PLAIN_ATOL = 1e-12;

struct DefaultAtol {
  double value;
  std::string reason;  // why: "the file is in molecules cm-3 (its fixed species M)"
};

// A file is taken to be in molecules cm-3 when it states an air density:
// a fixed species M or AIR, a CFACTOR other than 1 (ppm to molecules cm-3
// in KPP's files), or a rate that reads the air or the MCM's quantities
// (M, O2, N2, H2O, ZENITH, KMT01, J, ...), all of which are in those units.
DefaultAtol default_atol(const Mechanism& mechanism);

}  // namespace mech
