// kinsim._kinsim.RunSettings: the settings of a run as one record, made
// from keywords in C++ with mech::RunSettings' own defaults, so that the
// defaults are written once (mech/run_settings.hpp) and the names of the
// method and the storage are read once, here. Mechanism.run and
// kinsim.ensemble take keywords or a RunSettings; the output times stay an
// argument of their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bindings.hpp"
#include "mech/run_settings.hpp"

namespace kinsim_python {

// The keywords a RunSettings takes, in the order its dict lists them.
inline constexpr const char* SETTING_NAMES[] = {"t0",      "rtol",      "atol",       "temperature", "initial", "rates",
                                                "multipliers", "method",  "max_steps", "first_step", "define",      "linear",  "pressure",
                                                "rh",      "lat",       "lon",        "date"};

// From keywords; a TypeError names an unknown one,
// a TypeError or ValueError the one that cannot be converted.
mech::RunSettings settings_from(const py::dict& keywords);

// Every setting by its keyword, as Python values that settings_from reads
// back to the same record.
py::dict settings_dict(const mech::RunSettings& settings);

// The key of an atol dict that stands for every species it does not name.
inline constexpr const char* ATOL_REST = "*";

// Conversions the cases of an ensemble share.
std::vector<mech::NamedValue> named_values(const py::handle& mapping, const std::string& what);
std::vector<mech::RateOverride> rate_overrides(const py::handle& mapping, const std::string& what);
void set_atol(const py::handle& atol, const std::string& what, std::optional<double>& every,
              std::vector<mech::NamedValue>& by_species);

void register_settings(py::module_& m);

}  // namespace kinsim_python
