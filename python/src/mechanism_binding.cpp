// kinsim._kinsim.Mechanism: reading a mechanism (from text or a file) and
// running it, one case or an ensemble. The Python class kinsim.Mechanism
// wraps this one; failures come back as data (status, message, diagnostics)
// and the Python side raises.
#include <pybind11/stl.h>

#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bindings.hpp"
#include "chosen_species.hpp"
#include "ensemble/mechanism_ensemble.hpp"
#include "mech/diagnostic.hpp"
#include "mech/parse.hpp"
#include "mech/runner.hpp"
#include "mech/settings_check.hpp"
#include "mechanism_handle.hpp"
#include "settings_record.hpp"

namespace kinsim_python {
namespace {

using Vector = py::array_t<double, py::array::c_style | py::array::forcecast>;

py::list diagnostics_list(const std::vector<mech::Diagnostic>& diagnostics) {
  py::list out;
  for (const mech::Diagnostic& d : diagnostics) {
    py::dict item;
    item["file"] = d.file;
    item["line"] = d.at.line;
    item["column"] = d.at.column;
    item["severity"] = d.severity == mech::Severity::error ? "error" : "warning";
    item["message"] = d.message;
    item["rendered"] = mech::render(d);
    out.append(item);
  }
  return out;
}

// (handle or None, diagnostics, stopped_early, io_error)
py::tuple parsed(const mech::ParseResult& result, const std::string& io_error) {
  py::object handle = py::none();
  if (result.mechanism) handle = py::cast(MechanismHandle{std::make_shared<const mech::Compiled>(*result.mechanism)});
  return py::make_tuple(handle, diagnostics_list(result.diagnostics), result.stopped_early, io_error);
}

py::tuple parse_text(const std::string& text, const std::string& name) {
  mech::ParseResult result;
  {
    py::gil_scoped_release released;
    result = mech::parse(text, name);
  }
  return parsed(result, "");
}

py::tuple parse_texts(const std::vector<std::string>& names, const std::vector<std::string>& texts) {
  mech::ParseResult result;
  {
    py::gil_scoped_release released;
    result = mech::parse_files(names, texts);
  }
  return parsed(result, "");
}

py::tuple load_file(const std::string& path, const std::vector<std::string>& include_dirs) {
  mech::LoadResult result;
  {
    py::gil_scoped_release released;
    result = mech::load(path, include_dirs);
  }
  return parsed(result.parsed, result.io_error);
}

std::vector<double> as_times(const py::handle& values) {
  const Vector a = Vector::ensure(values);
  if (!a || a.ndim() != 1 || a.size() == 0) throw py::value_error("times must be a non-empty 1-d sequence of numbers");
  return std::vector<double>(a.data(), a.data() + a.size());
}

ensemble::Case case_from_dict(const py::handle& item, std::size_t index) {
  const std::string where = "case " + std::to_string(index) + ": ";
  if (!py::isinstance<py::dict>(item)) throw py::type_error(where + "must be a dict, found " + type_name(item));
  ensemble::Case c;
  for (auto [key, value] : py::reinterpret_borrow<py::dict>(item)) {
    const std::string k = text(key, where + "a key");
    if (k == "temperature") {
      if (!value.is_none()) c.temperature = number(value, where + "temperature");
    } else if (k == "initial") {
      c.initial = named_values(value, where + "initial");
    } else if (k == "rates") {
      c.rates = rate_overrides(value, where + "rates");
    } else if (k == "multipliers") {
      c.multipliers = named_values(value, where + "multipliers");
    } else if (k == "rtol") {
      if (!value.is_none()) c.rtol = number(value, where + "rtol");
    } else if (k == "atol") {
      set_atol(value, where + "atol", c.atol, c.atol_by_species);
    } else {
      throw py::value_error(where + "unknown key '" + k + "': temperature, initial, rates, multipliers, rtol or atol");
    }
  }
  return c;
}

// threads: None (one per core) or the number chosen, which the settings
// check holds to its bounds.
std::optional<long> thread_count(const py::handle& threads) {
  if (threads.is_none()) return std::nullopt;
  return whole_number(threads, "threads");
}

// The settings every case shares at the output times, checked before
// anything runs: a problem no case can mend is a ValueError naming its
// setting. The coefficients at the temperature are the case's own (a failed
// run, bad_argument), as in the ensembles.
mech::RunSettings shared_settings(const MechanismHandle& self, const py::handle& times,
                                  const mech::RunSettings& record, std::optional<long> threads = std::nullopt) {
  mech::RunSettings s = record;
  s.times = as_times(times);
  if (const auto problems = ensemble::check_shared(*self.compiled, s, threads); !problems.empty())
    throw py::value_error(mech::described(problems));
  return s;
}

py::dict outcome_dict(const mech::Outcome& o) {
  py::dict d;
  d["status"] = ode::status_name(o.status);
  d["ok"] = o.ok();
  d["message"] = o.message;
  d["t_reached"] = o.t_reached;
  d["rows"] = o.rows;
  d["stats"] = stats_dict(o.stats);
  return d;
}

// Progress of one run in model time: the time of the latest accepted step,
// handed to report(t) at most every REPORT_EVERY of wall time (the GIL is
// taken only then). An exception of report is kept and raised when the
// run is over; no report is made after it.
class StepReports {
 public:
  explicit StepReports(py::object report) : report_(std::move(report)) {}
  void operator()(double t) {
    const auto now = std::chrono::steady_clock::now();
    if (failed_ || now - last_ < REPORT_EVERY) return;
    last_ = now;
    tell(t);
  }
  void tell(double t) {
    if (failed_) return;
    py::gil_scoped_acquire gil;
    try {
      report_(t);
    } catch (py::error_already_set& e) {
      failed_ = true;
      error_.emplace(std::move(e));
    }
  }
  void raise_if_failed() {
    if (error_) throw std::move(*error_);
  }

 private:
  static constexpr std::chrono::milliseconds REPORT_EVERY{100};
  py::object report_;
  std::chrono::steady_clock::time_point last_{};
  bool failed_ = false;
  std::optional<py::error_already_set> error_;
};

// One case on the calling thread (no pool: a run costs no thread start).
// progress: None (nothing is told, and the runner takes its path without
// a step callback) or a callable of the model time.
py::dict run(const MechanismHandle& self, py::object times, const mech::RunSettings& record, py::object progress) {
  const mech::RunSettings s = shared_settings(self, times, record);
  const std::size_t n = self.compiled->species_count();
  std::vector<double> states(s.times.size() * n, std::numeric_limits<double>::quiet_NaN());
  mech::Outcome outcome;
  mech::Linear linear_used = mech::Linear::dense;
  double wall_seconds = 0;
  std::optional<StepReports> reports;
  if (!progress.is_none()) reports.emplace(progress);
  {
    py::gil_scoped_release released;
    mech::Runner runner(*self.compiled, s);
    mech::StepFn on_step;
    if (reports) on_step = [&reports](double t) { (*reports)(t); };
    outcome = runner.run(mech::CaseSettings{}, states, {}, on_step);
    if (reports) reports->tell(outcome.t_reached);
    linear_used = runner.linear().storage;
    wall_seconds = runner.wall_seconds();
  }
  if (reports) reports->raise_if_failed();
  py::dict out = outcome_dict(outcome);
  out["linear"] = mech::linear_name(linear_used);
  out["wall_seconds"] = wall_seconds;
  out["t"] = copy_to_array(s.times, outcome.rows, 1).attr("reshape")(outcome.rows);
  out["y"] = copy_to_array(states, outcome.rows, n);
  return out;
}

// columns: None for every species, else the places in the state to keep.
py::dict run_many(const MechanismHandle& self, py::sequence cases, py::object times, const mech::RunSettings& record,
                  py::object threads, py::object progress, std::optional<std::vector<std::size_t>> columns) {
  const std::optional<long> chosen = thread_count(threads);
  const mech::RunSettings s = shared_settings(self, times, record, chosen);
  if (columns)
    for (const std::size_t c : *columns)
      if (c >= self.compiled->species_count()) throw py::value_error("columns: no species " + std::to_string(c));
  const unsigned pool = static_cast<unsigned>(chosen.value_or(0));
  std::vector<ensemble::Case> all;
  all.reserve(py::len(cases));
  for (const py::handle item : cases) all.push_back(case_from_dict(item, all.size()));

  // Progress and Ctrl-C are seen on the calling thread between waits; an
  // interrupt stops the pool and is raised here.
  ensemble::Progress report = [&progress](std::size_t done, std::size_t count) {
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!progress.is_none()) progress(done, count);
  };
  ensemble::EnsembleResult result;
  {
    py::gil_scoped_release released;
    result = columns ? run_chosen(*self.compiled, s, all, pool, report, *columns)
                     : ensemble::run_ensemble(*self.compiled, s, all, pool, report);
  }
  const std::size_t count = all.size();
  py::array_t<double> y({count, result.times, result.species});
  if (!result.states.empty()) std::memcpy(y.mutable_data(), result.states.data(), result.states.size() * sizeof(double));
  py::list outcomes;
  for (const mech::Outcome& o : result.outcomes) outcomes.append(outcome_dict(o));
  py::dict out;
  out["t"] = copy_to_array(s.times, 1, s.times.size()).attr("reshape")(s.times.size());
  out["y"] = y;
  out["outcomes"] = outcomes;
  out["threads"] = ensemble::pool_threads(pool, count);
  return out;
}

// The shared settings' check alone, for a caller that sends the cases
// elsewhere to run (a cluster's workers).
void check(const MechanismHandle& self, py::object times, const mech::RunSettings& record, py::object threads) {
  shared_settings(self, times, record, thread_count(threads));
}

}  // namespace

void register_mechanism(py::module_& m) {
  py::class_<MechanismHandle> handle(m, "CompiledMechanism");
  add_inspection(handle);
  // The names of what a run integrates, the columns of its y: the model's,
  // not the file's species.
  handle.def_property_readonly("species",
                             [](const MechanismHandle& h) {
                               const mech::MechanismModel model(*h.compiled);
                               const auto s = model.component_names();
                               return std::vector<std::string>(s.begin(), s.end());
                             })
      .def_property_readonly("tags",
                             [](const MechanismHandle& h) {
                               std::vector<std::string> tags;
                               for (const auto& r : h.mechanism().reactions()) tags.push_back(r.tag);
                               return tags;
                             })
      .def_property_readonly("initial_values",
                             [](const MechanismHandle& h) {
                               const auto v = h.mechanism().initial_values();
                               return std::vector<double>(v.begin(), v.end());
                             })
      .def_property_readonly("temperature", [](const MechanismHandle& h) { return h.mechanism().temperature(); })
      .def_property_readonly("text", [](const MechanismHandle& h) { return h.mechanism().source(); })
      .def_property_readonly("file_name", [](const MechanismHandle& h) { return h.mechanism().file_name(); })
      .def_property_readonly("files",
                             [](const MechanismHandle& h) {
                               const auto f = h.mechanism().files();
                               return std::vector<std::string>(f.begin(), f.end());
                             })
      .def_property_readonly("file_texts",
                             [](const MechanismHandle& h) {
                               const auto t = h.mechanism().file_texts();
                               return std::vector<std::string>(t.begin(), t.end());
                             })
      .def_property_readonly("jacobian_nonzeros", [](const MechanismHandle& h) { return h.compiled->jacobian_nonzeros(); })
      .def("run", &run, py::arg("times"), py::arg("settings"), py::arg("progress") = py::none())
      .def("ensemble", &run_many, py::arg("cases"), py::arg("times"), py::arg("settings"), py::arg("threads"),
           py::arg("progress"), py::arg("columns") = py::none())
      .def("check", &check, py::arg("times"), py::arg("settings"), py::arg("threads"));
  m.def("parse", &parse_text, py::arg("text"), py::arg("name"));
  m.def("parse_files", &parse_texts, py::arg("names"), py::arg("texts"));
  m.def("load", &load_file, py::arg("path"), py::arg("include_dirs") = std::vector<std::string>{});
}

}  // namespace kinsim_python
