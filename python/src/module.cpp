// kinsim._kinsim: the C++ half of the Python package kinsim. The package's
// Python half (kinsim/__init__.py) wraps what this returns into Result
// objects and turns failed statuses into exceptions.
#include "bindings.hpp"
#include "settings_record.hpp"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "mech/method_name.hpp"

namespace kinsim_python {

// The command line's names (mech/method_name.hpp), "auto" among them.
ode::Method method_from_name(const std::string& name) {
  ode::Method method = ode::Method::automatic;
  if (!mech::method_from_name(name, method))
    throw py::value_error("unknown method '" + name + "': " + mech::method_names());
  return method;
}

std::string type_name(const py::handle& value) { return Py_TYPE(value.ptr())->tp_name; }

double number(const py::handle& value, const std::string& what, const char* expected) {
  try {
    return py::cast<double>(value);
  } catch (const py::cast_error&) {
    throw py::type_error(what + " must be " + expected + ", found " + type_name(value));
  }
}

long whole_number(const py::handle& value, const std::string& what) {
  try {
    return py::cast<long>(value);
  } catch (const py::cast_error&) {
  }
  if (py::isinstance<py::float_>(value)) {
    const double x = py::cast<double>(value);
    if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 9.0e18) return static_cast<long>(x);
  }
  throw py::type_error(what + " must be a whole number, found " + type_name(value) + " " +
                       py::repr(value).cast<std::string>());
}

std::string text(const py::handle& value, const std::string& what) {
  if (!py::isinstance<py::str>(value)) throw py::type_error(what + " must be a str, found " + type_name(value));
  return py::cast<std::string>(value);
}

py::dict stats_dict(const ode::Stats& s) {
  py::dict d;
  d["steps"] = s.steps;
  d["accepted"] = s.accepted;
  d["rejected"] = s.rejected;
  d["rhs_evals"] = s.rhs_evals;
  d["jac_evals"] = s.jac_evals;
  d["fd_jac_evals"] = s.fd_jac_evals;
  d["lu_decompositions"] = s.lu_decompositions;
  return d;
}

py::array_t<double> copy_to_array(std::span<const double> values, std::size_t rows, std::size_t columns) {
  py::array_t<double> a({rows, columns});
  if (!values.empty()) std::memcpy(a.mutable_data(), values.data(), rows * columns * sizeof(double));
  return a;
}

}  // namespace kinsim_python

PYBIND11_MODULE(_kinsim, m) {
  m.doc() = "C++ half of kinsim: the solver, mechanisms and ensembles";
  m.attr("__version__") = KINSIM_VERSION;
  kinsim_python::register_dense_solution(m);
  kinsim_python::register_callables(m);
  kinsim_python::register_settings(m);
  kinsim_python::register_mechanism(m);
  kinsim_python::register_output(m);
  kinsim_python::register_combustion(m);
  kinsim_python::register_sensitivity(m);
}
