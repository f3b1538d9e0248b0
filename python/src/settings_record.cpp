#include "settings_record.hpp"

#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace kinsim_python {
namespace {

// define: None or a dict {quantity: expression (text or a number)}, in order.
std::vector<mech::QuantityText> definitions(const py::handle& mapping) {
  std::vector<mech::QuantityText> out;
  if (mapping.is_none()) return out;
  if (!py::isinstance<py::dict>(mapping))
    throw py::type_error("define must be a dict of quantity: expression, found " + type_name(mapping));
  for (auto [key, value] : py::reinterpret_borrow<py::dict>(mapping)) {
    const std::string name = text(key, "define's keys");
    if (py::isinstance<py::str>(value))
      out.push_back({name, value.cast<std::string>()});
    else
      out.push_back({name, py::str(py::float_(number(value, "define for '" + name + "'"))).cast<std::string>()});
  }
  return out;
}

// linear: "dense", "band", "sparse" or "auto".
mech::Linear linear_from(const py::handle& linear) {
  const std::string name = text(linear, "linear");
  mech::Linear out = mech::Linear::automatic;
  if (!mech::linear_from_name(name, out))
    throw py::value_error("linear must be 'dense', 'band', 'sparse' or 'auto', found '" + name + "'");
  return out;
}

// date: "YYYY-MM-DD", as the command line's --date takes it.
double date_from(const py::handle& value) {
  const std::string given = text(value, "date");
  const std::optional<double> days = mech::date_days(given);
  if (!days) throw py::value_error("date must be a date YYYY-MM-DD, found '" + given + "'");
  return *days;
}

// The date's text again: days counts from 2000-01-01 12:00 UT to the
// date's 00:00 UT, so the date is half a day more after 2000-01-01.
std::string date_text(double days) {
  using namespace std::chrono;
  const year_month_day d{sys_days{year{2000} / January / 1} + std::chrono::days{std::lround(days + 0.5)}};
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return out;
}

// {name: value} of named values, or None when there are none.
template <class Named>
py::object by_name(const std::vector<Named>& pairs) {
  if (pairs.empty()) return py::none();
  py::dict out;
  for (const Named& p : pairs) {
    if constexpr (requires { p.tag; })
      out[py::str(p.tag)] = p.value;
    else
      out[py::str(p.name)] = p.value;
  }
  return out;
}

void set(mech::RunSettings& s, const std::string& name, const py::handle& value) {
  if (name == "t0") s.t0 = number(value, "t0");
  else if (name == "rtol") s.rtol = number(value, "rtol");
  else if (name == "atol") {
    std::optional<double> every;
    set_atol(value, "atol", every, s.atol_by_species);
    if (every) s.atol = *every;
  } else if (name == "temperature") {
    if (value.is_none()) s.temperature.reset();  // the mechanism's own
    else s.temperature = number(value, "temperature");
  }
  else if (name == "initial") s.initial = named_values(value, "initial");
  else if (name == "rates") s.rates = rate_overrides(value, "rates");
  else if (name == "multipliers") s.multipliers = named_values(value, "multipliers");
  else if (name == "method") s.method = method_from_name(text(value, "method"));
  else if (name == "max_steps") s.max_steps = whole_number(value, "max_steps");
  else if (name == "first_step") s.first_step = number(value, "first_step");
  else if (name == "define") s.definitions = definitions(value);
  else if (name == "linear") s.linear = linear_from(value);
  else if (name == "pressure") s.environment.pressure = number(value, "pressure");
  else if (name == "rh") s.environment.relative_humidity = number(value, "rh");
  else if (name == "lat") s.environment.latitude = number(value, "lat");
  else if (name == "lon") s.environment.longitude = number(value, "lon");
  else if (name == "date") s.environment.date = date_from(value);
}

}  // namespace

std::vector<mech::NamedValue> named_values(const py::handle& mapping, const std::string& what) {
  std::vector<mech::NamedValue> out;
  if (mapping.is_none()) return out;
  if (!py::isinstance<py::dict>(mapping))
    throw py::type_error(what + " must be a dict of name: value, found " + type_name(mapping));
  for (auto [key, value] : py::reinterpret_borrow<py::dict>(mapping)) {
    const std::string name = text(key, std::string(what) + "'s keys");
    out.push_back({name, number(value, std::string(what) + " for '" + name + "'")});
  }
  return out;
}

std::vector<mech::RateOverride> rate_overrides(const py::handle& mapping, const std::string& what) {
  std::vector<mech::RateOverride> out;
  for (const mech::NamedValue& nv : named_values(mapping, what)) out.push_back({nv.name, nv.value});
  return out;
}

// atol: a number (every species), or a dict of species: value, where the
// key "*" is every species not named (without it they keep the default, as
// the command line's --atol 1,O=1e-3 gives both). A list is refused rather
// than read in species order: the order of a file's species is easy to get
// wrong and a dict names them.
void set_atol(const py::handle& atol, const std::string& what, std::optional<double>& every,
              std::vector<mech::NamedValue>& by_species) {
  if (atol.is_none()) return;
  if (py::isinstance<py::dict>(atol)) {
    by_species.clear();
    for (mech::NamedValue& nv : named_values(atol, what)) {
      if (nv.name == ATOL_REST) every = nv.value;
      else by_species.push_back(std::move(nv));
    }
  } else {
    every = number(atol, what, "one number or a dict of species: value");
  }
}

mech::RunSettings settings_from(const py::dict& keywords) {
  std::vector<std::string> unknown;
  for (auto [key, value] : keywords) {
    const std::string name = text(key, "a setting's name");
    if (std::find_if(std::begin(SETTING_NAMES), std::end(SETTING_NAMES), [&](const char* n) { return name == n; }) ==
        std::end(SETTING_NAMES))
      unknown.push_back(name);
  }
  if (!unknown.empty()) {
    std::sort(unknown.begin(), unknown.end());
    std::string list;
    for (const std::string& u : unknown) list += (list.empty() ? "" : ", ") + u;
    throw py::type_error("unknown setting(s): " + list);
  }
  mech::RunSettings s;
  // In the record's order, whatever the keywords' order. None is a value
  // only where it means "the mechanism's own" (temperature, initial, rates,
  // atol, define); elsewhere it is refused as not a number.
  for (const char* name : SETTING_NAMES)
    if (keywords.contains(name)) set(s, name, keywords[name]);
  return s;
}

py::dict settings_dict(const mech::RunSettings& s) {
  py::dict d;
  d["t0"] = s.t0;
  d["rtol"] = s.rtol;
  if (s.atol_by_species.empty()) {
    d["atol"] = s.atol;
  } else {
    // "*" only when it is not the record's own default, which a dict
    // without it keeps: the same record either way.
    py::dict atol;
    if (s.atol != mech::RunSettings{}.atol) atol[ATOL_REST] = s.atol;
    for (const mech::NamedValue& nv : s.atol_by_species) atol[py::str(nv.name)] = nv.value;
    d["atol"] = atol;
  }
  d["temperature"] = s.temperature ? py::object(py::float_(*s.temperature)) : py::none();
  d["initial"] = by_name(s.initial);
  d["rates"] = by_name(s.rates);
  d["multipliers"] = by_name(s.multipliers);
  d["method"] = ode::method_key(s.method);
  d["max_steps"] = s.max_steps;
  d["first_step"] = s.first_step;
  if (s.definitions.empty()) {
    d["define"] = py::none();
  } else {
    py::dict define;
    for (const mech::QuantityText& q : s.definitions) define[py::str(q.name)] = q.expression;
    d["define"] = define;
  }
  d["linear"] = mech::linear_name(s.linear);
  d["pressure"] = s.environment.pressure;
  d["rh"] = s.environment.relative_humidity;
  d["lat"] = s.environment.latitude;
  d["lon"] = s.environment.longitude;
  d["date"] = date_text(s.environment.date);
  return d;
}

void register_settings(py::module_& m) {
  py::class_<mech::RunSettings>(m, "RunSettings",
                                "The settings of a run, by keyword; what is left out keeps the library's default.")
      .def(py::init([](const py::kwargs& keywords) { return settings_from(keywords); }))
      .def("as_dict", &settings_dict, "Every setting by its keyword.")
      .def("replace",
           [](const mech::RunSettings& self, const py::kwargs& keywords) {
             py::dict merged = settings_dict(self);
             for (auto [key, value] : keywords) merged[key] = value;
             return settings_from(merged);
           },
           "A copy with the given settings changed.")
      .def("__eq__", [](const mech::RunSettings& a, const mech::RunSettings& b) {
        return settings_dict(a).equal(settings_dict(b));
      })
      .def("__repr__", [](const mech::RunSettings& self) {
        return "RunSettings(" + py::str(settings_dict(self)).cast<std::string>() + ")";
      })
      .def(py::pickle([](const mech::RunSettings& self) { return settings_dict(self); },
                      [](const py::dict& d) { return settings_from(d); }));
}

}  // namespace kinsim_python
