#include "dense_solution.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <pybind11/stl.h>

namespace kinsim_python {

void DenseSolution::record(const ode::StepView<double>& step) {
  starts_.push_back(step.t_start());
  ends_.push_back(step.t());
  const auto y0 = step.state_at_start(), y1 = step.state(), terms = step.terms();
  y0_.insert(y0_.end(), y0.begin(), y0.end());
  y1_.insert(y1_.end(), y1.begin(), y1.end());
  offsets_.push_back(terms_.size());
  dense_terms_.push_back(step.dense_terms());
  terms_.insert(terms_.end(), terms.begin(), terms.end());
}

double DenseSolution::t_min() const { return starts_.empty() ? NAN : std::min(starts_.front(), ends_.back()); }
double DenseSolution::t_max() const { return starts_.empty() ? NAN : std::max(starts_.front(), ends_.back()); }

std::size_t DenseSolution::step_of(double t) const {
  // The steps run forward or backward in time; either way their ends are
  // monotone, so the first step whose end is not before t holds it.
  const bool forward = ends_.back() >= starts_.front();
  const auto found = forward ? std::lower_bound(ends_.begin(), ends_.end(), t)
                             : std::lower_bound(ends_.begin(), ends_.end(), t, std::greater<double>());
  return std::min(static_cast<std::size_t>(found - ends_.begin()), ends_.size() - 1);
}

void DenseSolution::state_at(std::size_t s, double t, double* out) const {
  const double* y0 = y0_.data() + s * n_;
  const double* y1 = y1_.data() + s * n_;
  // An end is the state there, to the bit, as the solver's rows at it are.
  if (t == ends_[s]) return void(std::copy(y1, y1 + n_, out));
  if (t == starts_[s]) return void(std::copy(y0, y0 + n_, out));
  if (dense_terms_[s] == 0) {  // a method without terms: the chord
    const double f = (t - starts_[s]) / (ends_[s] - starts_[s]);
    for (std::size_t m = 0; m < n_; ++m) out[m] = (1.0 - f) * y0[m] + f * y1[m];
    return;
  }
  const ode::StepView<double> view(starts_[s], ends_[s], n_, y0, y1, terms_.data() + offsets_[s], dense_terms_[s]);
  view.state_at(t, std::span<double>(out, n_));
}

py::array_t<double> DenseSolution::at(const py::handle& t_in) const {
  const auto times = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(t_in);
  if (!times || times.ndim() > 1) throw py::value_error("sol(t): t must be a number or a 1-d sequence of numbers");
  if (starts_.empty()) throw py::value_error("sol(t): the solve took no step");
  const std::size_t count = static_cast<std::size_t>(times.size());
  py::array_t<double> out(times.ndim() == 0 ? std::vector<py::ssize_t>{static_cast<py::ssize_t>(n_)}
                                            : std::vector<py::ssize_t>{static_cast<py::ssize_t>(count),
                                                                       static_cast<py::ssize_t>(n_)});
  double* o = out.mutable_data();
  const double* t = times.data();
  for (std::size_t i = 0; i < count; ++i) {
    if (!(t[i] >= t_min() && t[i] <= t_max())) {
      std::ostringstream m;
      m.precision(17);
      m << "sol(t): t = " << t[i] << " is outside the solution's span [" << t_min() << ", " << t_max() << "]";
      throw py::value_error(m.str());
    }
    state_at(step_of(t[i]), t[i], o + i * n_);
  }
  return out;
}

py::tuple DenseSolution::state() const {
  return py::make_tuple(n_, starts_, ends_, y0_, y1_, terms_, dense_terms_, offsets_);
}

DenseSolution DenseSolution::from_state(const py::tuple& state) {
  if (state.size() != 8) throw py::value_error("DenseSolution: not a pickled solution");
  DenseSolution d(state[0].cast<std::size_t>());
  d.starts_ = state[1].cast<std::vector<double>>();
  d.ends_ = state[2].cast<std::vector<double>>();
  d.y0_ = state[3].cast<std::vector<double>>();
  d.y1_ = state[4].cast<std::vector<double>>();
  d.terms_ = state[5].cast<std::vector<double>>();
  d.dense_terms_ = state[6].cast<std::vector<std::size_t>>();
  d.offsets_ = state[7].cast<std::vector<std::size_t>>();
  const std::size_t steps = d.starts_.size();
  bool fits = d.ends_.size() == steps && d.y0_.size() == steps * d.n_ && d.y1_.size() == steps * d.n_ &&
              d.dense_terms_.size() == steps && d.offsets_.size() == steps;
  for (std::size_t s = 0; fits && s < steps; ++s) fits = d.offsets_[s] + d.dense_terms_[s] * d.n_ <= d.terms_.size();
  if (!fits) throw py::value_error("DenseSolution: not a pickled solution");
  return d;
}

void register_dense_solution(py::module_& m) {
  py::class_<DenseSolution>(m, "DenseSolution",
                            "The state at any time of a solve's span, from its steps' continuous extensions.")
      .def("__call__", &DenseSolution::at, py::arg("t"),
           "The state at t: n values for a number, one row of n per time for a sequence.")
      .def_property_readonly("t_min", &DenseSolution::t_min)
      .def_property_readonly("t_max", &DenseSolution::t_max)
      .def_property_readonly("n_steps", &DenseSolution::steps)
      .def(py::pickle([](const DenseSolution& d) { return d.state(); },
                      [](const py::tuple& state) { return DenseSolution::from_state(state); }))
      .def("__repr__", [](const DenseSolution& d) {
        std::ostringstream s;
        s << "DenseSolution(" << d.steps() << " steps over [" << d.t_min() << ", " << d.t_max() << "])";
        return s.str();
      });
}

}  // namespace kinsim_python
