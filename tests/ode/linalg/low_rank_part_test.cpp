// The linear system of J = J0 + U V^T (ode/linalg/linear_system.hpp's
// low-rank part), as the solver uses it: J0 written where the
// entry map puts it in a band or sparse base, U and V in the low-rank part
// after it; the solve of d I - J against the dense LU of the whole d I - J,
// on random cases of rank 1 and 3; a singular d I - J whose d I - J0 is
// regular told by factor(); and a non-finite entry of U found in its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "matrices.hpp"
#include "ode/linalg/dense_lu.hpp"
#include "ode/linalg/linear_system.hpp"

namespace {

using linalg_test::Matrix;
using linalg_test::max_abs_difference;
using linalg_test::random_vector;
using linalg_test::solve_tolerance;
using linalg_test::times;
using ode::linalg::BandSystem;
using ode::linalg::EntryMap;
using ode::linalg::LinearSystem;
using ode::linalg::SparsePosition;
using ode::linalg::SparseSystem;

enum class Base { band, sparse };
struct Case {
  Base base;
  std::size_t n, rank;
};
const Case cases[] = {{Base::sparse, 1, 1},  {Base::sparse, 8, 1}, {Base::sparse, 30, 1}, {Base::sparse, 12, 3},
                      {Base::sparse, 40, 3}, {Base::band, 1, 1},   {Base::band, 9, 1},    {Base::band, 25, 3}};

// A system of the case's base over a random J0 (a sparse pattern of about
// a tenth of the entries, or a band of 2 below and 1 above), its storage.
struct System {
  LinearSystem<double> system;
  std::vector<double> jac, lu;
  std::vector<int> piv;
  explicit System(LinearSystem<double> s) : system(std::move(s)), jac(system.jacobian_size()), lu(system.lu_size()), piv(system.pivot_count()) {
    system.bind(jac.data(), lu.data(), piv.data());
  }
};

LinearSystem<double> made(const Case& c, std::mt19937& gen) {
  if (c.base == Base::band) {
    const int lower = std::min<int>(2, static_cast<int>(c.n) - 1), upper = std::min<int>(1, static_cast<int>(c.n) - 1);
    return LinearSystem<double>(BandSystem<double>(c.n, lower, upper), c.rank);
  }
  std::bernoulli_distribution take(0.1);
  std::vector<SparsePosition> at;
  for (std::uint32_t i = 0; i < c.n; ++i)
    for (std::uint32_t j = 0; j < c.n; ++j)
      if (take(gen)) at.push_back({i, j});
  return LinearSystem<double>(SparseSystem<double>(c.n, at.data(), at.size()), c.rank);
}

// Fills J0's entries, U and V with values of the size of J0's and returns
// the dense d I - J0 - U V^T.
Matrix<double> fill(const Case& c, const System& s, double d, std::mt19937& gen) {
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  const EntryMap map = s.system.entries();
  EXPECT_EQ(map.low_rank(), c.rank);
  double sink = 0;
  Matrix<double> whole(c.n, c.n);
  for (std::size_t i = 0; i < c.n; ++i) {
    whole(i, i) = d;
    for (std::size_t j = 0; j < c.n; ++j)
      if (map.holds(i, j)) {
        double& entry = map.at(s.system.jacobian(), &sink, i, j);
        entry = value(gen);
        whole(i, j) -= entry;
      }
  }
  double* u = s.system.jacobian() + map.low_rank_columns();
  double* v = s.system.jacobian() + map.low_rank_rows();
  for (std::size_t k = 0; k < c.n * c.rank; ++k) {
    u[k] = value(gen);
    v[k] = value(gen) / static_cast<double>(c.rank);
  }
  for (std::size_t q = 0; q < c.rank; ++q)
    for (std::size_t i = 0; i < c.n; ++i)
      for (std::size_t j = 0; j < c.n; ++j) whole(i, j) -= u[i + q * c.n] * v[j + q * c.n];
  return whole;
}

TEST(LowRankPart, SolvesAsTheDenseLuOfTheWholeIterationMatrix) {
  std::mt19937 gen(31);
  const double d = 4.0;
  for (const Case& c : cases) {
    for (int round = 0; round < 20; ++round) {
      System s(made(c, gen));
      const Matrix<double> whole = fill(c, s, d, gen);
      Matrix<double> factors = whole;
      std::vector<int> piv(c.n);
      if (ode::linalg::dense_lu_factor(factors.a.data(), c.n, c.n, piv.data()) != 0) continue;
      s.system.build(d);
      ASSERT_EQ(s.system.factor(), 0) << c.n << " rank " << c.rank << " round " << round;
      const std::vector<double> b = random_vector<double>(c.n, gen);
      std::vector<double> expected = b, x = b;
      ode::linalg::dense_lu_solve(factors.a.data(), c.n, c.n, piv.data(), expected.data());
      s.system.solve(x.data());
      double size = 1;
      for (const double e : expected) size = std::max(size, std::fabs(e));
      EXPECT_LE(max_abs_difference(times(whole, x), b), solve_tolerance<double>(c.n) * size)
          << c.n << " rank " << c.rank << " round " << round;
      EXPECT_LE(max_abs_difference(x, expected), 1e3 * solve_tolerance<double>(c.n) * size)
          << c.n << " rank " << c.rank << " round " << round;
    }
  }
}

// J0 = 0 and U = V = e_0 at d = 1: d I - J0 = I is regular, d I - J has a
// zero first diagonal entry. A NaN in U is reported in U's row.
TEST(LowRankPart, TellsASingularWholeMatrixAndANonFiniteTerm) {
  for (const Base base : {Base::band, Base::sparse}) {
    const Case c{base, 5, 1};
    std::mt19937 gen(5);
    System s(made(c, gen));
    s.system.clear_jacobian();
    const EntryMap map = s.system.entries();
    double* u = s.system.jacobian() + map.low_rank_columns();
    double* v = s.system.jacobian() + map.low_rank_rows();
    u[0] = v[0] = 1.0;
    s.system.build(1.0);
    EXPECT_GT(s.system.factor(), static_cast<int>(c.n));
    v[0] = 0.5;  // A(0,0) = 1/2: regular, x(0) = 2 b(0)
    s.system.build(1.0);
    ASSERT_EQ(s.system.factor(), 0);
    std::vector<double> x = {3, 1, 2, 5, 4};
    s.system.solve(x.data());
    EXPECT_EQ(x, (std::vector<double>{6, 1, 2, 5, 4}));
    EXPECT_EQ(s.system.first_non_finite_row(), -1);
    u[3] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(s.system.first_non_finite_row(), 3);
  }
}

}  // namespace
