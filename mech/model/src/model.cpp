/*
 * Ties a compiled mechanism to a Jacobian storage layout, dense until use_storage replaces it; the
 * entry offsets are derived from that layout, so the two must change together.
 */
#include "mech/model.hpp"

namespace mech {

MechanismModel::MechanismModel(const Compiled& compiled)
    : compiled_(compiled),
      storage_(ode::linalg::EntryMap::dense(compiled.species_count(), compiled.species_count())),
      offsets_(compiled.entry_offsets(storage_)) {}

void MechanismModel::scale_rates(std::span<const double> multipliers, std::span<double> k) const {
  for (std::size_t r = 0; r < k.size(); ++r) k[r] *= multipliers[r];
}

void MechanismModel::use_storage(const ode::linalg::EntryMap& storage) {
  storage_ = storage;
  offsets_ = compiled_.entry_offsets(storage);
}

}  // namespace mech
