// kinsim._kinsim.solve: a model given as Python callables, the way
// scipy.integrate.solve_ivp takes it (fun(t, y) -> dy/dt, jac(t, y) -> the
// n x n Jacobian), integrated by the library's solver.
//
// The GIL is released for the whole integration and taken back only around
// each call of fun or jac; the solver itself never touches a Python object.
// An exception raised by a callable (or a result of the wrong shape) makes
// that call, and every later one, return NaN, which ends the integration as
// non-finite; the exception is then raised to the caller in place of a
// result.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bindings.hpp"
#include "dense_solution.hpp"

namespace kinsim_python {
namespace {

using Vector = py::array_t<double, py::array::c_style | py::array::forcecast>;

class PythonModel {
 public:
  PythonModel(py::object fun, py::object jac, std::size_t n, py::list events = py::list())
      : fun_(std::move(fun)), jac_(std::move(jac)), events_(std::move(events)), n_(n) {}

  bool has_jacobian() const { return !jac_.is_none(); }

  void rhs(double t, std::span<const double> y, std::span<double> dydt) {
    guarded(dydt, [&] {
      const py::object returned = fun_(t, fresh_copy(y));
      // numpy reads None as a NaN, which would end the run as non-finite
      // and hide a model that forgot its return.
      if (returned.is_none())
        throw py::type_error("fun(t, y) returned None; it must return " + std::to_string(n_) + " numbers");
      const Vector out = Vector::ensure(returned);
      if (!out || static_cast<std::size_t>(out.size()) != n_)
        throw py::value_error("fun(t, y) must return " + std::to_string(n_) + " numbers");
      std::memcpy(dydt.data(), out.data(), n_ * sizeof(double));
    });
  }

  void jacobian(double t, std::span<const double> y, ode::MatrixRef<double> J) {
    guarded(J, [&] {
      const py::object returned = jac_(t, fresh_copy(y));
      if (returned.is_none())
        throw py::type_error("jac(t, y) returned None; it must return an array of shape (" + std::to_string(n_) +
                             ", " + std::to_string(n_) + ")");
      const Vector out = Vector::ensure(returned);
      if (!out || out.ndim() != 2 || static_cast<std::size_t>(out.shape(0)) != n_ ||
          static_cast<std::size_t>(out.shape(1)) != n_)
        throw py::value_error("jac(t, y) must return an array of shape (" + std::to_string(n_) + ", " +
                              std::to_string(n_) + ")");
      const double* a = out.data();
      for (std::size_t i = 0; i < n_; ++i)
        for (std::size_t j = 0; j < n_; ++j) J(i, j) = a[i * n_ + j];
    });
  }

  // Every event function at (t, y) into values, as solve_ivp calls them:
  // event(t, y) -> one number each.
  void events(double t, std::span<const double> y, std::span<double> values) {
    guarded(values, [&] {
      const py::array_t<double> state = fresh_copy(y);
      for (std::size_t k = 0; k < values.size(); ++k) {
        const py::object returned = events_[k](t, state);
        values[k] = number(returned, "events[" + std::to_string(k) + "](t, y)");
      }
    });
  }
  bool failed() const { return static_cast<bool>(failure_); }

  // Calls of the model made while this thread still held the GIL (none,
  // when the integration runs with the GIL released as it should).
  long calls_holding_gil() const { return calls_holding_gil_; }

  // Raises the callable's exception, if one was raised; call with the GIL.
  void rethrow_failure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  // One call of fun or jac, made with the GIL held. Once a call has failed,
  // this and every later one only fill out with NaN; the first exception is
  // kept for rethrow_failure.
  template <class Out, class Call>
  void guarded(Out out, Call&& call) {
    if (failure_) return poison(out);
    note_gil();
    py::gil_scoped_acquire gil;
    try {
      call();
    } catch (...) {
      failure_ = std::current_exception();
      poison(out);
    }
  }

  // A new array each call: the callable may keep it, as with solve_ivp.
  py::array_t<double> fresh_copy(std::span<const double> y) const {
    py::array_t<double> a(static_cast<py::ssize_t>(n_));
    std::memcpy(a.mutable_data(), y.data(), n_ * sizeof(double));
    return a;
  }
  void note_gil() {
    if (PyGILState_Check() == 1) ++calls_holding_gil_;
  }
  void poison(std::span<double> v) const { std::fill(v.begin(), v.end(), std::numeric_limits<double>::quiet_NaN()); }
  void poison(ode::MatrixRef<double> J) const {
    for (std::size_t i = 0; i < n_; ++i)
      for (std::size_t j = 0; j < n_; ++j) J(i, j) = std::numeric_limits<double>::quiet_NaN();
  }

  py::object fun_, jac_;
  py::list events_;
  std::size_t n_;
  std::exception_ptr failure_;
  long calls_holding_gil_ = 0;
};

std::vector<double> as_vector(const py::handle& values, const char* what) {
  const Vector a = Vector::ensure(values);
  if (!a || a.ndim() > 1) throw py::value_error(std::string(what) + " must be a number or a 1-d sequence of numbers");
  return std::vector<double>(a.data(), a.data() + a.size());
}

// The output times lie between t0 and t1, as solve_ivp requires: the
// solver would otherwise integrate on past t1 without a word.
void check_within_span(const std::vector<double>& times, double t0, double t1) {
  const double low = std::min(t0, t1), high = std::max(t0, t1);
  for (std::size_t i = 0; i < times.size(); ++i)
    if (!(times[i] >= low && times[i] <= high)) {
      std::ostringstream m;
      m << "t_eval must lie within t_span (" << t0 << ", " << t1 << "), found t_eval[" << i << "] = " << times[i];
      throw py::value_error(m.str());
    }
}

// events: None, or a list of callables, each with solve_ivp's optional
// attributes terminal (a stop at its first crossing) and direction (the
// sign of the slope that counts: > 0 rising, < 0 falling, 0 both).
std::vector<ode::EventSpec> event_settings(const py::list& events) {
  std::vector<ode::EventSpec> settings;
  for (std::size_t k = 0; k < events.size(); ++k) {
    const py::handle e = events[k];
    const std::string what = "events[" + std::to_string(k) + "]";
    if (!PyCallable_Check(e.ptr())) throw py::type_error(what + " must be a callable event(t, y), found " + type_name(e));
    ode::EventSpec setting;
    if (py::hasattr(e, "terminal")) setting.terminal = py::bool_(e.attr("terminal"));
    if (py::hasattr(e, "direction")) {
      const double d = number(e.attr("direction"), what + ".direction");
      setting.direction = d > 0 ? 1 : d < 0 ? -1 : 0;
    }
    settings.push_back(setting);
  }
  return settings;
}

// The most event crossings a solve records; later ones are located but not kept.
constexpr std::size_t MAX_EVENT_RECORDS = 10000;

py::dict solve(py::object fun, py::sequence t_span, py::object y0, py::object t_eval, py::object jac, double rtol,
               py::object atol, const std::string& method, double first_step, double max_step, long max_steps,
               bool autonomous, py::object events_in, bool dense_output) {
  if (py::len(t_span) != 2) throw py::value_error("t_span must be (t0, t1)");
  const double t0 = number(t_span[0], "t_span[0]");
  const double t1 = number(t_span[1], "t_span[1]");
  std::vector<double> y = as_vector(y0, "y0");
  const std::size_t n = y.size();
  if (n == 0) throw py::value_error("y0 must hold at least one value");
  std::vector<double> times = t_eval.is_none() ? std::vector<double>{t1} : as_vector(t_eval, "t_eval");
  check_within_span(times, t0, t1);
  const py::list events = events_in.is_none() ? py::list() : py::list(events_in);
  const std::vector<ode::EventSpec> event_setup = event_settings(events);

  ode::Settings<> settings;
  settings.rtol = rtol;
  std::vector<double> atol_each = as_vector(atol, "atol");
  if (atol_each.size() == 1) {
    settings.atol = atol_each[0];
  } else if (atol_each.size() == n) {
    settings.atol_each = atol_each;
  } else {
    throw py::value_error("atol must be one number or one per component");
  }
  settings.first_step = first_step;
  settings.max_step = max_step;
  settings.max_steps = max_steps;
  settings.autonomous = autonomous;

  // An output time at t0 itself is the initial state; the solver is asked
  // only for the times after it.
  const std::size_t at_start = (!times.empty() && times.front() == t0) ? 1 : 0;
  std::vector<double> states(times.size() * n, std::numeric_limits<double>::quiet_NaN());
  std::copy(y.begin(), y.end(), states.begin());

  PythonModel model(std::move(fun), std::move(jac), n, events);
  ode::Solver<> solver(n, method_from_name(method), ode::Dense{}, event_setup.empty() ? 0 : MAX_EVENT_RECORDS);
  const std::span<const double> later(times.data() + at_start, times.size() - at_start);
  const std::span<double> later_states(states.data() + at_start * n, later.size() * n);
  auto rhs = [&model](double t, std::span<const double> yy, std::span<double> f) { model.rhs(t, yy, f); };
  auto jacobian = [&model](double t, std::span<const double> yy, ode::MatrixRef<double> J) {
    model.jacobian(t, yy, J);
  };
  auto g = [&model](double t, std::span<const double> yy, std::span<double> values) { model.events(t, yy, values); };
  std::optional<DenseSolution> dense;
  if (dense_output) dense.emplace(n);
  // Each accepted step kept for the dense solution; a failed event call
  // ends the solve, as a failed fun does through its NaN.
  auto on_step = [&](const ode::StepView<double>& step) {
    if (dense) dense->record(step);
    return !model.failed();
  };
  auto run = [&](const auto& problem) {
    return solver.integrate(problem, t0, std::span<double>(y), later, later_states, settings, ode::NoObserver{},
                            on_step);
  };
  ode::Result<> result;
  std::vector<std::vector<double>> t_events(event_setup.size());
  std::vector<std::vector<double>> y_events(event_setup.size());
  if (later.empty()) {
    result.t = t0;
  } else {
    py::gil_scoped_release released;
    const ode::Events ev{g, std::span<const ode::EventSpec>(event_setup)};
    if (model.has_jacobian())
      result = event_setup.empty() ? run(ode::Problem{rhs, jacobian}) : run(ode::Problem{rhs, jacobian, ev});
    else
      result = event_setup.empty() ? run(ode::Problem{rhs}) : run(ode::Problem{rhs, ode::NoJacobian{}, ev});
    for (const ode::EventRecord<double>& e : result.events) {
      t_events[e.index].push_back(e.t);
      y_events[e.index].insert(y_events[e.index].end(), e.y.begin(), e.y.end());
    }
  }
  model.rethrow_failure();

  const std::size_t reached = at_start + (later.empty() ? 0 : result.outputs);
  py::dict out;
  out["t"] = copy_to_array(times, reached, 1).attr("reshape")(reached);
  out["y"] = copy_to_array(states, reached, n);
  out["status"] = ode::status_name(result.status);
  out["ok"] = result.ok();
  out["message"] = std::string(result.message.data());
  out["t_reached"] = result.t;
  out["stats"] = stats_dict(result.stats);
  out["calls_holding_gil"] = model.calls_holding_gil();
  py::list te, ye;
  for (std::size_t k = 0; k < event_setup.size(); ++k) {
    te.append(copy_to_array(t_events[k], 1, t_events[k].size()).attr("reshape")(t_events[k].size()));
    ye.append(copy_to_array(y_events[k], t_events[k].size(), n));
  }
  out["t_events"] = te;
  out["y_events"] = ye;
  out["sol"] = dense ? py::cast(std::move(*dense)) : py::none();
  return out;
}

}  // namespace

void register_callables(py::module_& m) {
  m.def("solve", &solve, py::arg("fun"), py::arg("t_span"), py::arg("y0"), py::arg("t_eval") = py::none(),
        py::arg("jac") = py::none(), py::arg("rtol") = 1e-6, py::arg("atol") = 1e-10,
        py::arg("method") = "rodas5p", py::arg("first_step") = 0.0, py::arg("max_step") = 0.0,
        py::arg("max_steps") = 100000, py::arg("autonomous") = false, py::arg("events") = py::none(),
        py::arg("dense_output") = false,
        "Integrates fun(t, y) -> dy/dt (and jac(t, y) -> J when given) through t_eval, or to t_span[1]");
}

}  // namespace kinsim_python
