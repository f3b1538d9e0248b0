// The parts of the extension module kinsim._kinsim, each registered by its
// own source file, and the conversions they share.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <span>
#include <string>

#include "ode/solver.hpp"

namespace kinsim_python {

namespace py = pybind11;

void register_callables(py::module_& m);
void register_dense_solution(py::module_& m);
void register_mechanism(py::module_& m);
void register_output(py::module_& m);
void register_combustion(py::module_& m);  // combustion_binding.cpp
void register_sensitivity(py::module_& m);

struct MechanismHandle;
// The mechanism as data, on the class register_mechanism makes.
void add_inspection(py::class_<MechanismHandle>& c);

// "rodas5p", "rodas4", "kaps_rentrop", "cash_karp"; a ValueError names the choices.
ode::Method method_from_name(const std::string& name);

// Arguments as C++ values. What cannot be converted is a TypeError that
// names the argument, what it must be and the type found, never pybind's
// own cast error.
std::string type_name(const py::handle& value);
double number(const py::handle& value, const std::string& what, const char* expected = "a number");
// An int, or a float with a whole value (1e6 for a step count).
long whole_number(const py::handle& value, const std::string& what);
std::string text(const py::handle& value, const std::string& what);

// The solver's statistics as a dict of plain ints.
py::dict stats_dict(const ode::Stats& stats);

// A fresh float64 array of the given shape holding a copy of values.
py::array_t<double> copy_to_array(std::span<const double> values, std::size_t rows, std::size_t columns);

}  // namespace kinsim_python
