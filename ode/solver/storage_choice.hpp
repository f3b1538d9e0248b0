// Storage::automatic: dense or band, from the Jacobian's widths and n. The
// widths come from the model (Pattern) or from probing its Jacobian, once,
// at the start of the first integrate() call (probe_pattern): an entry that
// is zero only because a concentration starts at zero still counts, and so
// does a non-finite one. A dependence hidden from NaN (a branch on the
// state, fmax) and zero at the initial state is not seen: such a model
// gives its widths (Pattern) or a storage.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>

#include "ode/linalg/entry_map.hpp"
#include "ode/linalg/linear_system.hpp"
#include "ode/linalg/storage_choice.hpp"
#include "ode/solver.hpp"
#include "ode/solver/error_norm.hpp"
#include "ode/solver/model_calls.hpp"
#include "ode/solver/workspace.hpp"

namespace ode::detail {

// Storage::automatic stores the band when the one storage choice
// (ode/linalg/storage_choice.hpp) prefers it to the dense system; the
// dense block the solver sized covers every such band.
inline bool band_pays(std::size_t n, int lower, int upper) {
  return linalg::choose_storage(n, linalg::BandWidths{lower, upper}, std::nullopt) == Storage::band;
}

// The widths of the entries of a dense n-by-n J (column-major) that are not
// exactly zero, merged into lower and upper.
template <class Real>
void widen_to(const Real* jac, std::size_t n, int& lower, int& upper) {
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < n; ++i) {
      if (jac[i + j * n] == Real(0)) continue;
      const long d = static_cast<long>(i) - static_cast<long>(j);
      if (d > lower) lower = static_cast<int>(d);
      if (-d > upper) upper = static_cast<int>(-d);
    }
}

// The widths J shows, formed in the dense system (bound to w): J at
// (t0, y0), then the entries that depend on the state at all. Those come
// from NaN, which every arithmetic operation carries: the model's Jacobian
// at a state of NaN is NaN wherever it reads the state and keeps its
// constant entries; without one, f at y0 with component j set to NaN
// differs from f(t0, y0) in the rows that read y_j. Counts go to stats;
// w.y, w.f, w.ft, w.work and w.fwork are overwritten.
template <class Real>
Pattern probe_pattern(const Model<Real>& model, const Settings<Real>& s, Real t0, const Real* y0,
                      std::size_t n, const linalg::LinearSystem<Real>& dense, const Workspace<Real>& w,
                      Stats& stats) {
  const ErrorWeight<Real> weight{s.rtol, s.atol_each.empty() ? nullptr : s.atol_each.data(), s.atol};
  const MatrixRef<Real> J(dense.jacobian(), dense.entries(), w.sink);
  const Real* jac = dense.jacobian();
  int lower = 0, upper = 0;
  for (std::size_t i = 0; i < n; ++i) w.y[i] = y0[i];
  call_rhs(model.rhs, t0, static_cast<const Real*>(w.y), w.f, n, stats);
  form_jacobian(model, t0, static_cast<const Real*>(w.y), static_cast<const Real*>(w.f), n, J, dense,
                w.ft, true, weight, 0.0, w.work, w.fwork, stats);
  widen_to(jac, n, lower, upper);

  const Real nan = std::numeric_limits<Real>::quiet_NaN();
  if (model.jac || model.jac_dfdt) {
    for (std::size_t i = 0; i < n; ++i) w.work[i] = nan;
    form_jacobian(model, t0, static_cast<const Real*>(w.work), static_cast<const Real*>(w.f), n, J,
                  dense, w.ft, true, weight, 0.0, w.work, w.fwork, stats);
    widen_to(jac, n, lower, upper);
    return {lower, upper};
  }
  for (std::size_t i = 0; i < n; ++i) w.work[i] = y0[i];
  for (std::size_t j = 0; j < n; ++j) {
    w.work[j] = nan;
    call_rhs(model.rhs, t0, static_cast<const Real*>(w.work), w.fwork, n, stats);
    w.work[j] = y0[j];
    for (std::size_t i = 0; i < n; ++i) {
      if (!(w.fwork[i] != w.f[i])) continue;
      const long d = static_cast<long>(i) - static_cast<long>(j);
      if (d > lower) lower = static_cast<int>(d);
      if (-d > upper) upper = static_cast<int>(-d);
    }
  }
  return {lower, upper};
}

}  // namespace ode::detail
