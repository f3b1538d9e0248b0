// kinsim._kinsim.sensitivity: the forward sensitivities of one run
// (mech/sensitivity.hpp) with the run's own settings record, for
// Mechanism.sensitivity (kinsim/sensitivity.py). The GIL is released while
// the run integrates.
#include <optional>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "bindings.hpp"
#include "mech/sensitivity.hpp"
#include "mech/settings_check.hpp"
#include "mechanism_handle.hpp"

namespace kinsim_python {

namespace {

// times: the output times; wrt as the command line's --wrt; integral_of:
// a species' place, or None.
py::dict sensitivity(const MechanismHandle& self, const std::vector<double>& times, const mech::RunSettings& record,
                     const std::string& wrt, std::optional<std::size_t> integral_of, bool in_error_test) {
  const mech::Compiled& compiled = *self.compiled;
  mech::RunSettings s = record;
  s.times = times;
  if (times.empty()) throw py::value_error("times must be a non-empty 1-d sequence of numbers");
  if (const auto problems = mech::check_settings(compiled, s); !problems.empty())
    throw py::value_error(mech::described(problems));
  mech::SensitivityRequest request;
  if (std::string e = mech::parse_directions(compiled, wrt, request.directions); !e.empty())
    throw py::value_error("wrt: " + e);
  if (integral_of && *integral_of >= compiled.species_count()) throw py::value_error("integral: no such species");
  request.integral_of = integral_of;
  request.in_error_test = in_error_test;
  const std::size_t n = compiled.species_count(), p = request.directions.size(), q = integral_of ? 1 + p : 0;
  std::vector<double> t, y, sens, integral;
  mech::SensitivityResult result;
  {
    py::gil_scoped_release released;
    result = mech::forward_sensitivities(compiled, s, request,
                                         [&](double at, std::span<const double> state, std::span<const double> row,
                                             std::span<const double> area) {
                                           t.push_back(at);
                                           y.insert(y.end(), state.begin(), state.end());
                                           sens.insert(sens.end(), row.begin(), row.end());
                                           integral.insert(integral.end(), area.begin(), area.end());
                                           return true;
                                         });
  }
  if (!result.errors.empty()) throw py::value_error(result.errors.front());
  py::list names;
  for (const mech::SensitivityDirection& d : request.directions) names.append(mech::direction_name(compiled, d));
  py::list places;
  for (const mech::SensitivityDirection& d : request.directions)
    places.append(py::make_tuple(d.kind == mech::SensitivityDirection::Kind::rate ? "rate" : "init", d.index));
  const std::size_t rows = t.size();
  py::dict out;
  out["status"] = ode::status_name(result.status);
  out["ok"] = result.ok();
  out["parameters"] = names;
  out["places"] = places;
  out["t"] = copy_to_array(t, rows, 1).attr("reshape")(rows);
  out["y"] = copy_to_array(y, rows, n);
  out["s"] = copy_to_array(sens, rows, p * n).attr("reshape")(rows, p, n);
  out["integral"] = q ? py::object(copy_to_array(integral, rows, q)) : py::none();
  out["steps"] = result.steps;
  out["rejected"] = result.rejected;
  out["wall_seconds"] = result.wall_seconds;
  return out;
}

}  // namespace

void register_sensitivity(py::module_& m) {
  m.def("sensitivity", &sensitivity, py::arg("mechanism"), py::arg("times"), py::arg("settings"), py::arg("wrt"),
        py::arg("integral_of"), py::arg("in_error_test"));
}

}  // namespace kinsim_python
