// kinsim._kinsim's combustion half: a CHEMKIN-II mechanism with its NASA-7
// thermodynamics, the ignition of a closed adiabatic reactor (its delays,
// the state at output times, the equilibrium of the end state), and many
// ignitions on a pool of threads. kinsim/combustion.py wraps these into
// ChemkinMechanism, Reactor and Ignition objects.
#include "bindings.hpp"

#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "combustion/chemkin/read.hpp"
#include "combustion/reactor/equilibrium.hpp"
#include "combustion/reactor/ideal_gas.hpp"
#include "combustion/reactor/ignition.hpp"
#include "ensemble/case_pool.hpp"

namespace kinsim_python {

namespace {

namespace ck = combustion::chemkin;
namespace cr = combustion::reactor;

struct ChemkinHandle {
  std::shared_ptr<const ck::Mechanism> mechanism;
};

cr::Closure closure_of(const std::string& name) {
  if (name == "cp") return cr::Closure::constant_pressure;
  if (name == "cv") return cr::Closure::constant_volume;
  if (name == "isothermal") return cr::Closure::isothermal;
  throw py::value_error("reactor must be 'cp', 'cv' or 'isothermal', not '" + name + "'");
}

// Mole fractions from "CH4:1, O2:2" or a dict {name: amount}, normalised.
std::vector<double> mole_fractions(const ck::Mechanism& m, const py::handle& mixture) {
  std::string text_form;
  if (py::isinstance<py::str>(mixture)) {
    text_form = py::cast<std::string>(mixture);
  } else if (py::isinstance<py::dict>(mixture)) {
    for (const auto& [key, value] : py::cast<py::dict>(mixture)) {
      const std::string name = text(key, "a species name in X");
      const double amount = number(value, "X['" + name + "']");
      if (!(amount >= 0)) throw py::value_error("X['" + name + "'] must be >= 0");
      if (name.find_first_of(":,") != std::string::npos) throw py::value_error("X: no species '" + name + "'");
      text_form += (text_form.empty() ? "" : ",") + name + ":" + py::repr(py::float_(amount)).cast<std::string>();
    }
  } else {
    throw py::type_error("X must be a str or a dict, found " + type_name(mixture));
  }
  try {
    return cr::parse_mole_fractions(m, text_form);
  } catch (const std::invalid_argument& e) {
    throw py::value_error(e.what());
  }
}

cr::IgnitionSettings settings_of(double t_end, double rtol, const std::string& method) {
  if (!(t_end > 0)) throw py::value_error("t_end must be > 0");
  if (!(rtol > 0 && rtol < 1)) throw py::value_error("rtol must be in (0, 1)");
  cr::IgnitionSettings s;
  s.t_end = t_end;
  s.rtol = rtol;
  s.method = method_from_name(method);
  return s;
}

py::dict ignition_dict(const cr::Ignition& ig) {
  py::dict d;
  d["delay"] = ig.delay;
  d["max_rate"] = ig.max_rate;
  d["delay_plus_400"] = ig.delay_plus_400;
  d["status"] = ode::status_name(ig.result.status);
  d["message"] = std::string(ig.result.message.data());
  d["t_reached"] = ig.result.t;
  d["stats"] = stats_dict(ig.result.stats);
  return d;
}

py::dict ignite(const ChemkinHandle& h, double t0, double p0, const py::handle& mixture, const std::string& reactor_name,
                double t_end, double rtol, const std::string& method, const py::handle& t_eval) {
  if (!(t0 > 0) || !(p0 > 0)) throw py::value_error("T and P must be > 0");
  const ck::Mechanism& m = *h.mechanism;
  const std::vector<double> y0 = cr::mass_fractions(m, mole_fractions(m, mixture));
  const cr::IgnitionSettings settings = settings_of(t_end, rtol, method);
  std::vector<double> times;
  if (t_eval.is_none()) times = {t_end};
  else
    for (const auto& v : py::cast<py::iterable>(t_eval)) times.push_back(number(v, "t_eval[...]"));
  if (times.empty()) throw py::value_error("t_eval must hold at least one time");
  for (std::size_t i = 0; i < times.size(); ++i)
    if (!(times[i] >= 0) || (i > 0 && !(times[i] > times[i - 1])))
      throw py::value_error("t_eval must be increasing and >= 0");
  cr::Reactor reactor(m, closure_of(reactor_name));
  const std::size_t n = reactor.size();
  std::vector<double> state(n), states(times.size() * n);
  reactor.start(t0, p0, y0, state);
  cr::Ignition ig;
  {
    py::gil_scoped_release released;
    ig = cr::IgnitionRun(reactor, settings).run(state, times, states);
  }
  py::dict d = ignition_dict(ig);
  d["t"] = copy_to_array(times, times.size(), 1).attr("reshape")(times.size());
  d["y"] = copy_to_array(states, times.size(), n);
  d["outputs"] = ig.result.outputs;
  if (ig.result.ok()) {
    const std::vector<double> y_end(state.begin() + 1, state.end());
    const cr::Equilibrium eq = cr::equilibrium_hp(m, state[0], reactor.pressure(state), y_end);
    py::dict e;
    e["T"] = eq.temperature;
    e["X"] = copy_to_array(eq.mole_fractions, 1, eq.mole_fractions.size()).attr("reshape")(eq.mole_fractions.size());
    e["converged"] = eq.converged;
    e["max_dX"] = cr::max_mole_fraction_difference(cr::mole_fractions(m, y_end), eq.mole_fractions);
    d["equilibrium"] = e;
  }
  return d;
}

// Every (T, P) case from the same mixture, a fresh reactor each, on a pool
// of threads: the results are the same for any number of threads.
py::list ignite_many(const ChemkinHandle& h, const std::vector<double>& temperatures, const std::vector<double>& pressures,
                     const py::handle& mixture, const std::string& reactor_name, double t_end, double rtol,
                     const std::string& method, long threads) {
  if (temperatures.size() != pressures.size()) throw py::value_error("T and P must be of the same length");
  for (std::size_t i = 0; i < temperatures.size(); ++i)
    if (!(temperatures[i] > 0) || !(pressures[i] > 0)) throw py::value_error("every T and P must be > 0");
  if (threads < 0) throw py::value_error("threads must be >= 0");
  const ck::Mechanism& m = *h.mechanism;
  const std::vector<double> y0 = cr::mass_fractions(m, mole_fractions(m, mixture));
  const cr::IgnitionSettings settings = settings_of(t_end, rtol, method);
  const cr::Closure closure = closure_of(reactor_name);
  std::vector<cr::Ignition> found(temperatures.size());
  std::vector<double> end_t(temperatures.size());
  {
    py::gil_scoped_release released;
    ensemble::run_cases(found.size(), static_cast<unsigned>(threads), [&](unsigned) -> ensemble::Worker {
      auto reactor = std::make_shared<cr::Reactor>(m, closure);
      auto run = std::make_shared<cr::IgnitionRun>(*reactor, settings);
      auto state = std::make_shared<std::vector<double>>(reactor->size());
      return [&, reactor, run, state](std::size_t i) {
        reactor->start(temperatures[i], pressures[i], y0, *state);
        found[i] = run->run(*state);
        end_t[i] = (*state)[0];
      };
    });
  }
  py::list out;
  for (std::size_t i = 0; i < found.size(); ++i) {
    py::dict d = ignition_dict(found[i]);
    d["T_end"] = end_t[i];
    out.append(d);
  }
  return out;
}

}  // namespace

void register_combustion(py::module_& m) {
  py::class_<ChemkinHandle>(m, "ChemkinHandle")
      .def_property_readonly("species",
                             [](const ChemkinHandle& h) {
                               py::list names;
                               for (const auto& s : h.mechanism->species) names.append(s.name);
                               return names;
                             })
      .def_property_readonly("elements",
                             [](const ChemkinHandle& h) {
                               py::list names;
                               for (const auto& e : h.mechanism->elements) names.append(e.name);
                               return names;
                             })
      .def_property_readonly("molar_masses",
                             [](const ChemkinHandle& h) {
                               std::vector<double> w;
                               for (const auto& s : h.mechanism->species) w.push_back(s.molar_mass);
                               return copy_to_array(w, 1, w.size()).attr("reshape")(w.size());
                             })
      .def_property_readonly("reaction_count", [](const ChemkinHandle& h) { return h.mechanism->reactions.size(); });
  // A reader's error is (message, line): line 0 for a file that cannot be read.
  m.def("read_chemkin", [](const std::string& input, const std::optional<std::string>& thermo) {
    try {
      auto mech = ck::read(input, thermo ? std::optional<std::filesystem::path>(*thermo) : std::nullopt);
      return py::make_tuple(ChemkinHandle{std::make_shared<const ck::Mechanism>(std::move(mech))}, py::none(), 0);
    } catch (const ck::ReadError& e) {
      return py::make_tuple(py::none(), std::string(e.what()), e.place().line);
    }
  });
  m.def("ignite", &ignite);
  m.def("ignite_many", &ignite_many);
}

}  // namespace kinsim_python
