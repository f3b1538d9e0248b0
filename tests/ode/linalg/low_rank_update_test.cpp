// The solve of A = A0 - U V^T through A0's sparse factors and the low-rank
// correction (ode/linalg/low_rank_update.hpp), against the dense LU of A
// itself on random sparse A0 and random U, V: the corrected solution is the
// dense one to rounding, for rank 0 (nothing to correct) up to several
// terms, in double and float; and a singular A is told by prepare().
#include <gtest/gtest.h>

#include <cstddef>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "matrices.hpp"
#include "ode/linalg/dense_lu.hpp"
#include "ode/linalg/low_rank_update.hpp"
#include "ode/linalg/sparse_system.hpp"

namespace {

using linalg_test::Matrix;
using linalg_test::max_abs_difference;
using linalg_test::random_vector;
using linalg_test::solve_tolerance;
using linalg_test::times;
using ode::linalg::LowRankUpdate;
using ode::linalg::SparsePosition;
using ode::linalg::SparseSystem;

struct Case {
  std::size_t n, rank;
  double density;
};
const Case cases[] = {{1, 0, 0.0}, {1, 1, 0.0}, {6, 0, 0.3}, {6, 1, 0.3}, {12, 2, 0.2}, {30, 1, 0.1}, {40, 3, 0.05}, {25, 5, 0.15}};

// A random sparse A0 = d I - J0 and its system, the dense A = A0 - U V^T
// beside it, U and V dense and of the size of J0's entries, so that the
// correction changes the solution by as much as A0's part.
template <class Real>
struct Problem {
  SparseSystem<Real> sparse;
  std::vector<Real> jac, lu;
  LowRankUpdate<Real> update;
  Matrix<Real> dense;
};

template <class Real>
Problem<Real> problem(const Case& c, std::mt19937& gen) {
  std::bernoulli_distribution take(c.density);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<SparsePosition> at;
  for (std::uint32_t i = 0; i < c.n; ++i)
    for (std::uint32_t j = 0; j < c.n; ++j)
      if (i == j || take(gen)) at.push_back({i, j});
  Problem<Real> p{SparseSystem<Real>(c.n, at.data(), at.size()), {}, {}, LowRankUpdate<Real>(c.n, c.rank),
                  Matrix<Real>(c.n, c.n)};
  p.jac.resize(p.sparse.jacobian_size());
  p.lu.resize(p.sparse.lu_size());
  p.sparse.bind(p.jac.data(), p.lu.data(), nullptr);
  const double d = 4.0;
  const auto& pattern = p.sparse.structure().pattern();
  for (std::size_t i = 0; i < c.n; ++i) {
    p.dense(i, i) = static_cast<Real>(d);
    for (std::uint32_t q = pattern.row_start()[i]; q < pattern.row_start()[i + 1]; ++q) {
      p.jac[q] = static_cast<Real>(value(gen));
      p.dense(i, pattern.columns()[q]) -= p.jac[q];
    }
  }
  Real* u = p.update.columns();
  Real* v = p.update.rows();
  for (std::size_t k = 0; k < c.n * c.rank; ++k) {
    u[k] = static_cast<Real>(value(gen));
    v[k] = static_cast<Real>(value(gen) / static_cast<double>(c.rank));
  }
  for (std::size_t q = 0; q < c.rank; ++q)
    for (std::size_t i = 0; i < c.n; ++i)
      for (std::size_t j = 0; j < c.n; ++j) p.dense(i, j) -= u[i + q * c.n] * v[j + q * c.n];
  p.sparse.build(d);
  return p;
}

template <class Real>
void solves_as_the_dense_lu_of_a() {
  std::mt19937 gen(23);
  for (const Case& c : cases) {
    for (int round = 0; round < 20; ++round) {
      Problem<Real> p = problem<Real>(c, gen);
      ASSERT_EQ(p.sparse.factor(), 0);
      ASSERT_EQ(p.update.prepare([&](Real* x) { p.sparse.solve(x); }), 0);
      std::vector<int> piv(c.n);
      Matrix<Real> factors = p.dense;
      if (ode::linalg::dense_lu_factor(factors.a.data(), c.n, c.n, piv.data()) != 0) continue;
      const std::vector<Real> b = random_vector<Real>(c.n, gen);
      std::vector<Real> expected = b, x = b;
      ode::linalg::dense_lu_solve(factors.a.data(), c.n, c.n, piv.data(), expected.data());
      p.sparse.solve(x.data());
      p.update.correct(x.data());
      double size = 1;
      for (Real e : expected) size = std::max(size, std::fabs(static_cast<double>(e)));
      // The residual of the corrected solution in A itself, and its distance
      // from the dense solution, relative to the solution's size.
      EXPECT_LE(max_abs_difference(times(p.dense, x), b), solve_tolerance<Real>(c.n) * size)
          << "n " << c.n << " rank " << c.rank << " round " << round;
      EXPECT_LE(max_abs_difference(x, expected), 1e3 * solve_tolerance<Real>(c.n) * size)
          << "n " << c.n << " rank " << c.rank << " round " << round;
    }
  }
}

TEST(LowRankUpdate, SolvesAsTheDenseLuOfTheWholeMatrix) {
  solves_as_the_dense_lu_of_a<double>();
  solves_as_the_dense_lu_of_a<float>();
}

// A0 = I and U = V = e_0: A's first diagonal entry is 1 - 1 = 0, so A is
// singular although A0 is not, and the capacitance matrix says so.
TEST(LowRankUpdate, TellsASingularWholeMatrix) {
  const std::size_t n = 4;
  LowRankUpdate<double> update(n, 1);
  for (std::size_t i = 0; i < n; ++i) update.columns()[i] = update.rows()[i] = i == 0 ? 1.0 : 0.0;
  EXPECT_EQ(update.prepare([](double*) {}), 1);
  update.rows()[0] = 0.5;  // now A(0,0) = 1/2: regular, and x(0) = 2 b(0)
  ASSERT_EQ(update.prepare([](double*) {}), 0);
  std::vector<double> x = {3, 1, 2, 5};
  update.correct(x.data());
  EXPECT_EQ(x, (std::vector<double>{6, 1, 2, 5}));
}

}  // namespace
