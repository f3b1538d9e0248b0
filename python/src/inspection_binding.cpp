// The mechanism as data for Python: its reactions as written, its fixed
// species, the file's run defaults and CFACTOR, the environment's
// quantities (the air density among them), and the rate coefficients and
// reaction rates of a case at given times and states (mech/case_rates.hpp),
// computed by the compiled mechanism the runs use.
#include <pybind11/stl.h>

#include <cstring>
#include <string>
#include <vector>

#include "bindings.hpp"
#include "mech/case_rates.hpp"
#include "mech/default_atol.hpp"
#include "mech/multipliers.hpp"
#include "mech/environment.hpp"
#include "mechanism_handle.hpp"
#include "settings_record.hpp"

namespace kinsim_python {
namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

py::list terms(const mech::Mechanism& m, const std::vector<mech::Term>& side, bool fixed) {
  py::list out;
  for (const mech::Term& t : side)
    out.append(py::make_tuple(fixed ? m.fixed_species()[t.species] : m.species()[t.species], t.coefficient));
  return out;
}

// The statement's equation as its file has it: from where it starts
// (after its <tag>) to the colon before the rate, comments left out.
std::string equation_text(const mech::Mechanism& m, const mech::Reaction& r) {
  const std::string& text = m.file_texts()[r.file];
  std::size_t at = 0;
  for (int line = 1; line < r.at.line && at != std::string::npos; ++line) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return {};
  at += static_cast<std::size_t>(r.at.column > 0 ? r.at.column - 1 : 0);
  std::string out;
  int comment = 0;
  bool in_tag = false;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{') ++comment;
    else if (c == '}' && comment > 0) --comment;
    else if (comment > 0) continue;
    else if (c == '<' && out.find_first_not_of(" \t\r\n") == std::string::npos) in_tag = true;
    else if (in_tag) in_tag = c != '>';
    else if (c == ':') break;
    else out += (c == '\n' || c == '\t' || c == '\r') ? ' ' : c;
  }
  const auto first = out.find_first_not_of(' '), last = out.find_last_not_of(' ');
  if (first == std::string::npos) return {};
  out = out.substr(first, last - first + 1);
  std::string squeezed;  // one space where the file has several
  for (char c : out)
    if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
  return squeezed;
}

py::list reactions(const MechanismHandle& h) {
  const mech::Mechanism& m = h.mechanism();
  py::list out;
  for (const mech::Reaction& r : m.reactions()) {
    py::dict d;
    d["tag"] = r.tag;
    d["equation"] = equation_text(m, r);
    d["reactants"] = terms(m, r.reactants, false);
    d["fixed_reactants"] = terms(m, r.fixed_reactants, true);
    d["products"] = terms(m, r.products, false);
    d["photolysis"] = r.photolysis;
    d["rate"] = r.rate_text;
    d["file"] = m.files()[r.file];
    d["line"] = r.at.line;
    out.append(d);
  }
  return out;
}

py::dict run_defaults(const MechanismHandle& h) {
  const mech::RunDefaults& d = h.mechanism().run_defaults();
  auto value = [](const std::optional<double>& v) { return v ? py::object(py::float_(*v)) : py::object(py::none()); };
  py::dict out;
  out["start"] = value(d.start);
  out["end"] = value(d.end);
  out["interval"] = value(d.interval);
  out["temperature"] = h.mechanism().temperature();
  return out;
}

// What a run resolves of its settings for a case: the environment, the
// temperature and the fixed species' values (the file's, then initial's).
struct Case {
  mech::Environment environment;
  double temperature = 0;
  std::vector<double> fixed;
  std::vector<double> multipliers;  // one per reaction, or none
};

Case case_of(const MechanismHandle& h, const mech::RunSettings& s) {
  const mech::Mechanism& m = h.mechanism();
  Case c;
  if (std::string e = mech::make_environment(s.environment, s.definitions, c.environment); !e.empty())
    throw py::value_error(e);
  c.temperature = s.temperature.value_or(m.temperature());
  c.fixed.assign(m.fixed_values().begin(), m.fixed_values().end());
  for (const mech::NamedValue& nv : s.initial)
    if (const auto f = m.fixed_index(nv.name)) c.fixed[*f] = nv.value;
  if (!s.multipliers.empty()) {
    c.multipliers.assign(m.reactions().size(), 1.0);
    if (std::string e = mech::apply_multipliers(m, s.multipliers, c.multipliers); !e.empty()) throw py::value_error(e);
  }
  return c;
}

// The environment's built-in quantities at time t: {name: value}.
py::dict environment(const MechanismHandle& h, double t, const mech::RunSettings& s) {
  const Case c = case_of(h, s);
  std::vector<double> values(mech::MAX_QUANTITIES);
  mech::environment_values(mech::RateContext{c.temperature, h.mechanism().cfactor(), t}, c.environment,
                           values.data());
  py::dict out;
  const auto names = mech::quantity_names();
  for (std::size_t i = 0; i < mech::QUANTITY_COUNT; ++i) out[py::str(std::string(names[i]))] = values[i];
  return out;
}

enum class Along { coefficients, rates, derivative };

// One row of `what` per time, at that time's state (states: rows x
// species; none for the coefficients of a mechanism without state-
// dependent rates, which then read zeros).
py::array_t<double> along(const MechanismHandle& h, const py::handle& times_in, const py::handle& states_in,
                          const mech::RunSettings& s, Along what) {
  const Array times = Array::ensure(times_in);
  if (!times || times.ndim() != 1) throw py::value_error("t must be a 1-d sequence of numbers");
  const std::size_t rows = static_cast<std::size_t>(times.size()), n = h.compiled->species_count();
  std::vector<double> zeros(rows * n, 0.0);
  const double* y = zeros.data();
  Array states;
  if (!states_in.is_none()) {
    states = Array::ensure(states_in);
    if (!states || states.ndim() != 2 || static_cast<std::size_t>(states.shape(0)) != rows ||
        static_cast<std::size_t>(states.shape(1)) != n)
      throw py::value_error("y must have one row per time and one column per species (" + std::to_string(n) + ")");
    y = states.data();
  }
  const Case c = case_of(h, s);
  mech::CaseRates rates(*h.compiled, c.temperature, s.rates, c.fixed, c.environment, c.multipliers);
  if (!rates.problem().empty()) throw py::value_error(rates.problem());
  const std::size_t width = what == Along::derivative ? n : h.compiled->reaction_count();
  py::array_t<double> out({rows, width});
  double* o = out.mutable_data();
  const double* t = times.data();
  {
    py::gil_scoped_release released;
    for (std::size_t i = 0; i < rows; ++i) {
      const std::span<const double> row(y + i * n, n);
      const std::span<double> into(o + i * width, width);
      if (what == Along::coefficients) rates.coefficients(t[i], row, into);
      else if (what == Along::rates) rates.rates(t[i], row, into);
      else rates.derivative(t[i], row, into);
    }
  }
  return out;
}

}  // namespace

void add_inspection(py::class_<MechanismHandle>& c) {
  c.def_property_readonly("reactions", &reactions)
      .def_property_readonly("run_defaults", &run_defaults)
      .def_property_readonly("cfactor", [](const MechanismHandle& h) { return h.mechanism().cfactor(); })
      .def_property_readonly("default_atol",
                             [](const MechanismHandle& h) {
                               const mech::DefaultAtol a = mech::default_atol(h.mechanism());
                               return py::make_tuple(a.value, a.reason);
                             })
      .def_property_readonly("fixed_species",
                             [](const MechanismHandle& h) {
                               const auto f = h.mechanism().fixed_species();
                               return std::vector<std::string>(f.begin(), f.end());
                             })
      .def_property_readonly("compositions",
                             [](const MechanismHandle& h) {
                               // [(variable species' atoms), (fixed species' atoms)], each
                               // a list per species of (atom, count) as declared.
                               const mech::Mechanism& m = h.mechanism();
                               auto atoms = [](std::span<const mech::Atoms> a) {
                                 py::list out;
                                 for (const mech::Atoms& x : a) out.append(py::make_tuple(x.atom, x.count));
                                 return out;
                               };
                               py::list variable, fixed;
                               for (std::size_t s = 0; s < m.species().size(); ++s) variable.append(atoms(m.composition(s)));
                               for (std::size_t f = 0; f < m.fixed_species().size(); ++f)
                                 fixed.append(atoms(m.fixed_composition(f)));
                               return py::make_tuple(variable, fixed);
                             })
      .def_property_readonly("fixed_values",
                             [](const MechanismHandle& h) {
                               const auto v = h.mechanism().fixed_values();
                               return std::vector<double>(v.begin(), v.end());
                             })
      .def("environment", &environment, py::arg("t"), py::arg("settings"))
      .def("coefficients",
           [](const MechanismHandle& h, py::object t, py::object y, const mech::RunSettings& s) {
             return along(h, t, y, s, Along::coefficients);
           },
           py::arg("t"), py::arg("y"), py::arg("settings"))
      .def("reaction_rates",
           [](const MechanismHandle& h, py::object t, py::object y, const mech::RunSettings& s) {
             return along(h, t, y, s, Along::rates);
           },
           py::arg("t"), py::arg("y"), py::arg("settings"))
      .def("derivatives",
           [](const MechanismHandle& h, py::object t, py::object y, const mech::RunSettings& s) {
             return along(h, t, y, s, Along::derivative);
           },
           py::arg("t"), py::arg("y"), py::arg("settings"));
}

}  // namespace kinsim_python
