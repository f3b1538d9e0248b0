// What a linear system costs, as each one reports it (cost() of
// dense_system.hpp, band_system.hpp, sparse_system.hpp): the figures the
// storage choice (storage_choice.hpp) weighs and a check reports.
#pragma once

#include <cstddef>

namespace ode::linalg {

struct StorageCost {
  std::size_t bytes = 0;         // J and its factors
  double factor_operations = 0;  // of one factorisation, in the dense LU's multiply-subtracts
};

// One multiply-subtract of the sparse schedule, indirect through its index
// arrays, costs about this many of the dense LU's (measured on the MCM:
// docs/mechanisms.md).
inline constexpr double SPARSE_UPDATE_COST = 5;

}  // namespace ode::linalg
