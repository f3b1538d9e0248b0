// The state a run integrates and how it changes: the seam between what is
// integrated and the runner that integrates it (mech/runner.hpp). A model
// owns the state's layout (its components' names and count, which of them
// are constant), its derivative and its Jacobian with the Jacobian's
// pattern, and its parameters: one multiplier on each rate coefficient.
// The runner sizes its arrays from the model and names its columns after
// the model's components, never after the mechanism's species.
//
// The compiled mechanism with its rate coefficients is this first model:
// its components are the mechanism's variable species. A model of forward
// sensitivities (the state and its derivatives by the parameters) or of an
// energy equation (temperature as one more component) would keep this face.
//
// The Jacobian is written into whatever storage the solver holds (dense,
// band, sparse): use_storage() works out, once, where each of the
// mechanism's entries lives in that storage, so that jacobian() adds each
// at its offset directly, with the same operations in the same order as
// through J(i, j).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "mech/compiled.hpp"
#include "ode/linalg/entry_map.hpp"
#include "ode/solver.hpp"

namespace mech {

class MechanismModel {
 public:
  // compiled must outlive the model.
  explicit MechanismModel(const Compiled& compiled);

  std::size_t size() const { return compiled_.species_count(); }
  std::span<const std::string> component_names() const { return compiled_.mechanism().species(); }
  // The places d f[row] / d y[column] the Jacobian may write, by row then column.
  std::span<const JacobianPosition> jacobian_pattern() const { return compiled_.jacobian_pattern(); }
  // The components whose derivative is identically zero.
  std::span<const std::size_t> constant_components() const { return compiled_.constant_species(); }

  // One multiplier per rate coefficient, in reaction order.
  std::size_t parameter_count() const { return compiled_.reaction_count(); }
  // k[r] *= multipliers[r]; a multiplier of 1 leaves k[r]'s bits as they are.
  void scale_rates(std::span<const double> multipliers, std::span<double> k) const;

  // The solver's storage the Jacobian will be written into (its entry map,
  // ode::MatrixRef::entries()). Allocates; call before integrating.
  void use_storage(const ode::linalg::EntryMap& storage);

  // dydt = f(y) for coefficients k (Compiled::rhs).
  void rhs(std::span<const double> k, std::span<const double> y, std::span<double> dydt) const {
    compiled_.rhs(k, y, dydt);
  }
  // Adds df/dy into J, zeroed by the caller: at the offsets use_storage
  // worked out when J is that storage, else through J(i, j).
  void jacobian(std::span<const double> k, std::span<const double> y, ode::MatrixRef<double> J) const {
    if (J.entries().same_layout(storage_)) compiled_.jacobian_at(k, y, offsets_, J);
    else compiled_.jacobian(k, y, J);
  }

  const Compiled& compiled() const { return compiled_; }

 private:
  const Compiled& compiled_;
  ode::linalg::EntryMap storage_;
  std::vector<std::size_t> offsets_;  // Compiled::entry_offsets of storage_
};

}  // namespace mech
