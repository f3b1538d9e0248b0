// What each linear system reports of itself (cost(): bytes and factor
// operations) against its storage counted independently, and the one
// storage choice (ode/linalg/storage_choice.hpp) at its boundaries: the band
// only where its factors fit in n rows, and the cheapest of the storages
// offered otherwise.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "ode/linalg/linear_system.hpp"
#include "ode/linalg/storage_choice.hpp"

namespace {

using ode::Storage;
using ode::linalg::BandSystem;
using ode::linalg::BandWidths;
using ode::linalg::DenseSystem;
using ode::linalg::SparseLu;
using ode::linalg::SparsePattern;
using ode::linalg::SparsePosition;
using ode::linalg::SparseSystem;
using ode::linalg::StorageCost;

// The positions of a band of the given widths, the diagonal among them.
std::vector<SparsePosition> band_positions(std::size_t n, int lower, int upper) {
  std::vector<SparsePosition> out;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      const long d = static_cast<long>(i) - static_cast<long>(j);
      if (d <= lower && -d <= upper) out.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)});
    }
  return out;
}

TEST(StorageCost, EachSystemReportsTheRealsItsOwnerCarves) {
  // The bytes are those the solver carves for J and the factors
  // (jacobian_size() + lu_size()), and a float system needs half the bytes.
  for (const std::size_t n : {1u, 7u, 40u}) {
    const DenseSystem<double> dense(n);
    EXPECT_EQ(dense.cost().bytes, 2 * n * n * sizeof(double)) << n;
    EXPECT_EQ(DenseSystem<float>(n).cost().bytes * 2, dense.cost().bytes);
    EXPECT_EQ(dense.cost().bytes, (dense.jacobian_size() + dense.lu_size()) * sizeof(double));
  }
  // The band: J's lower + upper + 1 rows and the factors' 2 lower + upper + 1.
  const BandSystem<double> band(30, 2, 3);
  EXPECT_EQ(band.cost().bytes, ((2 + 3 + 1) + (2 * 2 + 3 + 1)) * 30 * sizeof(double));
  // A tridiagonal pattern has no fill: 3n - 2 entries in J and in the
  // factors, and the work of two vectors.
  const std::size_t n = 50;
  const auto tridiagonal = band_positions(n, 1, 1);
  const SparseSystem<double> sparse(n, tridiagonal.data(), tridiagonal.size());
  EXPECT_EQ(sparse.cost().bytes, ((3 * n - 2) + (3 * n - 2) + 2 * n) * sizeof(double));
}

TEST(StorageCost, TheSparseScheduleOfAFullPatternDoesTheDenseLusWork) {
  // Eliminating a full pattern updates (n-1-k)^2 entries at step k: in all
  // (n-1) n (2n-1) / 6, which the dense cost n^3/3 counts to leading order.
  for (const std::size_t n : {5u, 20u, 60u}) {
    const auto full = band_positions(n, static_cast<int>(n), static_cast<int>(n));
    const SparseLu lu(SparsePattern(n, full.data(), full.size()));
    EXPECT_EQ(lu.updates(), (n - 1) * n * (2 * n - 1) / 6) << n;
    const double dense = DenseSystem<double>(n).cost().factor_operations;
    EXPECT_NEAR(static_cast<double>(lu.updates()) / dense, 1.0, 1.6 / static_cast<double>(n)) << n;
    const SparseSystem<double> sparse(std::make_shared<const SparseLu>(lu));
    EXPECT_EQ(sparse.cost().factor_operations, ode::linalg::SPARSE_UPDATE_COST * static_cast<double>(lu.updates()));
  }
}

TEST(StorageChoice, ABandWhoseFactorsWouldNotFitInNRowsIsNeverChosen) {
  // A band of lower sub-diagonals only, cheaper than the dense LU either
  // side of the boundary 2 lower + upper + 1 = n.
  for (const std::size_t n : {40u, 41u, 64u}) {
    const int fits = static_cast<int>((n - 1) / 2), too_wide = fits + 1;
    ASSERT_LT(BandSystem<double>(n, too_wide, 0).cost().factor_operations,
              DenseSystem<double>(n).cost().factor_operations);
    EXPECT_EQ(ode::linalg::choose_storage(n, BandWidths{fits, 0}, std::nullopt), Storage::band) << n;
    EXPECT_EQ(ode::linalg::choose_storage(n, BandWidths{too_wide, 0}, std::nullopt), Storage::dense) << n;
    EXPECT_FALSE(ode::linalg::band_pays(n, too_wide, 0)) << n;
  }
}

TEST(StorageChoice, TheFewestOperationsWinOfEqualCostsTheDenseThenTheBand) {
  const std::size_t n = 100;
  const double dense = DenseSystem<double>(n).cost().factor_operations;
  const double band = BandSystem<double>(n, 2, 2).cost().factor_operations;
  const auto sparse = [](double operations) { return std::optional<StorageCost>(StorageCost{0, operations}); };
  struct Case {
    const char* name;
    std::optional<BandWidths> band;
    std::optional<StorageCost> sparse;
    Storage expected;
  };
  const Case cases[] = {
      {"dense alone", std::nullopt, std::nullopt, Storage::dense},
      {"band offered", BandWidths{2, 2}, std::nullopt, Storage::band},
      {"sparse cheaper than the band", BandWidths{2, 2}, sparse(band / 2), Storage::sparse},
      {"sparse as cheap as the band", BandWidths{2, 2}, sparse(band), Storage::band},
      {"sparse dearer than the band", BandWidths{2, 2}, sparse(2 * band), Storage::band},
      {"sparse as dear as dense", std::nullopt, sparse(dense), Storage::dense},
      {"sparse just cheaper than dense", std::nullopt, sparse(dense * (1 - 1e-12)), Storage::sparse},
      // Below the measured size at which a band pays (BAND_MIN_N), the dense LU.
      {"band too short to pay", BandWidths{30, 30}, std::nullopt, Storage::dense},
  };
  for (const Case& c : cases) EXPECT_EQ(ode::linalg::choose_storage(n, c.band, c.sparse), c.expected) << c.name;
}

TEST(StorageChoice, AStorageBeyondTheByteLimitIsNotACandidate) {
  const std::size_t n = 100;
  const StorageCost cheap_sparse{DenseSystem<double>(n).cost().bytes, 1};
  const std::size_t dense_bytes = DenseSystem<double>(n).cost().bytes;
  const std::size_t band_bytes = BandSystem<double>(n, 2, 2).cost().bytes;
  ASSERT_LT(band_bytes, dense_bytes);
  // The sparse LU is cheapest until it does not fit; then the band.
  EXPECT_EQ(ode::linalg::choose_storage(n, BandWidths{2, 2}, cheap_sparse, dense_bytes), Storage::sparse);
  EXPECT_EQ(ode::linalg::choose_storage(n, BandWidths{2, 2}, cheap_sparse, dense_bytes - 1), Storage::band);
  EXPECT_EQ(ode::linalg::choose_storage(n, std::nullopt, cheap_sparse, dense_bytes - 1), Storage::dense);
}

TEST(SparseLu, AStructureBeyondItsByteLimitIsRefusedWithTheBytesItWouldNeed) {
  // A random pattern with fill, ordered by minimum degree.
  const std::size_t n = 200;
  std::vector<SparsePosition> positions = band_positions(n, 1, 1);
  std::mt19937 random(5);
  std::uniform_int_distribution<std::uint32_t> any(0, static_cast<std::uint32_t>(n - 1));
  for (int e = 0; e < 300; ++e) positions.push_back({any(random), any(random)});
  const SparsePattern pattern(n, positions.data(), positions.size());
  const SparseLu whole(pattern);
  ASSERT_TRUE(whole.made());
  ASSERT_GT(whole.factor_entries(), pattern.entries());
  const SparseLu refused(pattern, {}, 1000);
  ASSERT_FALSE(refused.made());
  // Its counts are those of the structure made: a report can give them.
  EXPECT_EQ(refused.factor_entries(), whole.factor_entries());
  EXPECT_EQ(refused.updates(), whole.updates());
  // At least the numbers of one factorisation and a four-byte index per
  // update of the schedule.
  const std::size_t needed = refused.bytes_needed();
  EXPECT_GE(needed, (pattern.entries() + whole.factor_entries() + whole.work_size()) * sizeof(double) +
                        whole.updates() * sizeof(std::uint32_t));
  // Exactly at the limit it is made, and as the structure made without one.
  const SparseLu at_limit(pattern, {}, needed);
  EXPECT_TRUE(at_limit.made());
  EXPECT_EQ(at_limit.updates(), whole.updates());
  EXPECT_FALSE(SparseLu(pattern, {}, needed - 1).made());
}

}  // namespace
