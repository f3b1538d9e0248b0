// The forward run as the backward sweep needs it: every accepted step's
// time, and the states at a bounded number of them. States are kept every
// stride-th step; when the slots are full the stride doubles and every other
// kept state is dropped, so a run of N steps keeps at most `slots` states
// at a stride below 2N/slots, whatever N. The backward sweep recomputes
// the states between two kept ones (adjoint_solver.hpp). Everything is sized
// when the store is made; recording allocates nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace ode::sensitivity {

class AdjointCheckpoints {
 public:
  // n components, up to max_steps steps, slots >= 2 kept states.
  AdjointCheckpoints(std::size_t n, std::size_t max_steps, std::size_t slots)
      : n_(n), slots_(std::max<std::size_t>(slots, 2)), times_(max_steps + 1), states_(slots_ * n) {}

  // A run starting at (t0, y0).
  void start(double t0, std::span<const double> y0) {
    steps_ = 0;
    stride_ = 1;
    kept_ = 0;
    times_[0] = t0;
    keep(y0);
  }
  // An accepted step ending at (t, y). False when the store is full.
  bool step(double t, std::span<const double> y) {
    if (steps_ + 1 >= times_.size()) return false;
    times_[++steps_] = t;
    if (steps_ % stride_ != 0) return true;
    if (kept_ == slots_) thin();
    if (steps_ % stride_ == 0) keep(y);
    return true;
  }

  std::size_t steps() const { return steps_; }
  std::size_t stride() const { return stride_; }
  std::size_t kept() const { return kept_; }
  double time(std::size_t step) const { return times_[step]; }
  std::span<const double> times() const { return {times_.data(), steps_ + 1}; }
  // The state after step slot * stride().
  std::span<const double> state(std::size_t slot) const { return {states_.data() + slot * n_, n_}; }
  // Bytes held for states and times.
  std::size_t bytes() const { return (states_.size() + times_.size()) * sizeof(double); }

 private:
  void keep(std::span<const double> y) {
    std::copy(y.begin(), y.end(), states_.begin() + static_cast<long>(kept_ * n_));
    ++kept_;
  }
  // Every other kept state, at twice the stride.
  void thin() {
    for (std::size_t m = 1; 2 * m < kept_; ++m)
      std::copy_n(states_.begin() + static_cast<long>(2 * m * n_), n_, states_.begin() + static_cast<long>(m * n_));
    kept_ = (kept_ + 1) / 2;
    stride_ *= 2;
  }

  std::size_t n_, slots_;
  std::vector<double> times_;
  std::vector<double> states_;
  std::size_t steps_ = 0, stride_ = 1, kept_ = 0;
};

}  // namespace ode::sensitivity
