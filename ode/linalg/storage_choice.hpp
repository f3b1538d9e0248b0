// The one choice of how a Jacobian is stored and factorised, for the
// solver's Storage::automatic (ode/solver/storage_choice.hpp) and for
// mechanism runs (mech::plan_linear) alike. Each linear system reports what
// it costs (cost(): the bytes of J and its factors, the operations of one
// factorisation; dense_system.hpp, band_system.hpp, sparse_system.hpp), and
// choose_storage weighs the storages its caller offers: the dense one always,
// the band and the sparse one when their structure is known.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>

#include "ode/linalg/band_system.hpp"
#include "ode/linalg/dense_system.hpp"
#include "ode/linalg/storage_cost.hpp"

namespace ode {

// How a solver stores its Jacobian. automatic: the solver picks dense or
// band from the Jacobian's pattern, given (Pattern) or seen by probing the
// Jacobian at the start of the first integrate() call, and keeps that choice
// for every later call; Result::storage reports it. sparse: a solver made
// with Sparse{pattern}.
enum class Storage { dense, band, automatic, sparse };

}  // namespace ode

namespace ode::linalg {


// The smallest n at which the banded system beats the dense one, by the
// band's reach lower + upper (the whole solver, Rodas5P, on stiff banded
// transfers: bench/storage_bench.cpp, docs/linear-algebra.md); a reach
// beyond the table pays from BAND_MIN_N_PER_REACH * (lower + upper) on.
inline constexpr std::size_t BAND_MIN_N[] = {4, 8, 8, 12, 14, 16, 16, 18, 18, 20, 20};
inline constexpr std::size_t BAND_MIN_N_PER_REACH = 2;

// The band's factors hold 2*lower + upper + 1 rows per column (the pivots'
// fill): a band wider than that many of n rows is never a candidate.
inline bool band_fits_its_factors(std::size_t n, int lower, int upper) {
  if (lower < 0 || upper < 0) return false;
  return 2 * static_cast<std::size_t>(lower) + static_cast<std::size_t>(upper) + 1 <= n;
}

// Whether the band is worth its overhead at this n (the measured table).
inline bool band_pays(std::size_t n, int lower, int upper) {
  if (!band_fits_its_factors(n, lower, upper)) return false;
  const std::size_t reach = static_cast<std::size_t>(lower + upper);
  constexpr std::size_t listed = sizeof(BAND_MIN_N) / sizeof(BAND_MIN_N[0]);
  const std::size_t min_n = reach < listed ? BAND_MIN_N[reach] : BAND_MIN_N_PER_REACH * reach;
  return n >= min_n;
}

struct BandWidths {
  int lower, upper;
};

// The storage of the fewest factorisation operations among the dense one
// of n equations, the band of `band` (when given, and only where band_pays)
// and the sparse one of cost `sparse` (when given), of those whose bytes
// are within byte_limit. Of equal costs the dense storage wins, then the
// band; dense when none is within the limit. Never automatic.
inline Storage choose_storage(std::size_t n, std::optional<BandWidths> band, std::optional<StorageCost> sparse,
                              std::size_t byte_limit = static_cast<std::size_t>(-1)) {
  constexpr double never = std::numeric_limits<double>::infinity();
  const auto within = [byte_limit](const StorageCost& c) { return c.bytes <= byte_limit ? c.factor_operations : never; };
  const double dense = within(DenseSystem<double>(n).cost());
  const double banded = band && band_pays(n, band->lower, band->upper)
                            ? within(BandSystem<double>(n, band->lower, band->upper).cost())
                            : never;
  const double sparse_ops = sparse ? within(*sparse) : never;
  if (banded < dense && banded <= sparse_ops) return Storage::band;
  if (sparse_ops < dense) return Storage::sparse;
  return Storage::dense;
}

}  // namespace ode::linalg
