// kinsim._kinsim.DenseSolution: every accepted step of a solve kept with
// its continuous extension (ode::StepView's ends and terms), so that the
// state can be read at any time of the span afterwards, as the solver's
// own output rows are: solve(..., dense_output=True)'s sol, as solve_ivp's.
#pragma once

#include <cstddef>
#include <vector>

#include "bindings.hpp"
#include "ode/solver/step_view.hpp"

namespace kinsim_python {

class DenseSolution {
 public:
  explicit DenseSolution(std::size_t n) : n_(n) {}

  // Keeps a copy of the step (allocates: the caller's observer, not the solver).
  void record(const ode::StepView<double>& step);

  // The state at each time of t (rows: times x n; one row of n for a
  // number); a time outside the steps' span raises ValueError.
  py::array_t<double> at(const py::handle& t) const;

  std::size_t size() const { return n_; }
  std::size_t steps() const { return ends_.size(); }
  double t_min() const;
  double t_max() const;
  // For pickling: every array, and the solution again from them (checked).
  py::tuple state() const;
  static DenseSolution from_state(const py::tuple& state);

 private:
  // The step that holds t (the first of two that share an end).
  std::size_t step_of(double t) const;
  void state_at(std::size_t step, double t, double* out) const;

  std::size_t n_;
  std::vector<double> starts_, ends_;  // of each step, in the direction of integration
  std::vector<double> y0_, y1_;        // n per step
  std::vector<double> terms_;          // dense_terms_[s] * n per step, from offsets_[s]
  std::vector<std::size_t> dense_terms_, offsets_;
};

void register_dense_solution(py::module_& m);

}  // namespace kinsim_python
