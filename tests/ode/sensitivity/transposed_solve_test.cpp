// The transposed solves and products of the three linear systems
// (ode/linalg/*_system.hpp): on random systems, the solution of
// (d I - J)^T x = b with the factors of d I - J equals the solution of the
// explicitly transposed matrix by the dense LU, and J^T w equals the sum
// written out entry by entry. Small shifts make the dense and band LUs
// exchange rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "ode/linalg/linear_system.hpp"

namespace {

using ode::linalg::BandSystem;
using ode::linalg::DenseSystem;
using ode::linalg::EntryMap;
using ode::linalg::LinearSystem;
using ode::linalg::SparsePosition;
using ode::linalg::SparseSystem;

enum class Kind { dense, band, sparse };
struct Case {
  Kind kind;
  std::size_t n;
  int lower, upper;  // band widths; sparse: the chance in 10 of an entry off the diagonal
  double d;
};
const Case cases[] = {
    {Kind::dense, 1, 0, 0, 0.5},    {Kind::dense, 3, 0, 0, 0.2},  {Kind::dense, 8, 0, 0, 0.3},
    {Kind::dense, 17, 0, 0, 0.3},   {Kind::dense, 40, 0, 0, 0.5}, {Kind::band, 1, 0, 0, 0.5},
    {Kind::band, 6, 1, 0, 0.2},     {Kind::band, 9, 2, 1, 0.3},   {Kind::band, 12, 1, 4, 0.3},
    {Kind::band, 30, 3, 2, 0.4},    {Kind::band, 25, 1, 1, 0.1},  {Kind::sparse, 1, 0, 0, 2.0},
    {Kind::sparse, 7, 3, 0, 4.0},   {Kind::sparse, 20, 2, 0, 4.0}, {Kind::sparse, 60, 1, 0, 6.0},
};

struct Bound {
  LinearSystem<double> system;
  std::vector<double> jac, lu;
  std::vector<int> piv;
  explicit Bound(LinearSystem<double> s) : system(std::move(s)), jac(system.jacobian_size()), lu(system.lu_size()),
                                           piv(system.pivot_count()) {
    system.bind(jac.data(), lu.data(), piv.data());
  }
};

LinearSystem<double> made(const Case& c, std::mt19937& gen) {
  if (c.kind == Kind::dense) return LinearSystem<double>(DenseSystem<double>(c.n));
  if (c.kind == Kind::band) return LinearSystem<double>(BandSystem<double>(c.n, c.lower, c.upper));
  std::uniform_int_distribution<int> tenth(0, 9);
  std::vector<SparsePosition> pattern;
  for (std::uint32_t i = 0; i < c.n; ++i)
    for (std::uint32_t j = 0; j < c.n; ++j)
      if (i != j && tenth(gen) < c.lower) pattern.push_back({i, j});
  return LinearSystem<double>(SparseSystem<double>(c.n, pattern.data(), pattern.size()));
}

// J(i, j) of the stored Jacobian (0 where it holds none).
double entry(const Bound& b, std::size_t i, std::size_t j) {
  const EntryMap map = b.system.entries();
  return map.holds(i, j) ? b.jac[map.offset(i, j)] : 0.0;
}

TEST(TransposedSolve, MatchesTheExplicitTransposeOnEveryStorage) {
  std::mt19937 gen(2718);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const Case& c : cases) {
    Bound sys(made(c, gen));
    const EntryMap map = sys.system.entries();
    for (std::size_t j = 0; j < c.n; ++j)
      for (std::size_t i = 0; i < c.n; ++i)
        if (map.holds(i, j)) sys.jac[map.offset(i, j)] = u(gen);
    // The transpose, written out, in a dense system of its own.
    Bound ref(LinearSystem<double>(DenseSystem<double>(c.n)));
    const EntryMap dense = ref.system.entries();
    for (std::size_t j = 0; j < c.n; ++j)
      for (std::size_t i = 0; i < c.n; ++i) ref.jac[dense.offset(i, j)] = entry(sys, j, i);
    sys.system.build(c.d);
    ref.system.build(c.d);
    ASSERT_EQ(sys.system.factor(), 0);
    ASSERT_EQ(ref.system.factor(), 0);

    std::vector<double> b(c.n), w(c.n);
    for (std::size_t i = 0; i < c.n; ++i) {
      b[i] = u(gen);
      w[i] = u(gen);
    }
    std::vector<double> x = b, x_ref = b;
    sys.system.solve_transposed(x.data());
    ref.system.solve(x_ref.data());
    double scale = 0;
    for (const double v : x_ref) scale = std::fmax(scale, std::fabs(v));
    for (std::size_t i = 0; i < c.n; ++i)
      EXPECT_NEAR(x[i], x_ref[i], 1e-11 * scale) << "kind " << static_cast<int>(c.kind) << " n " << c.n << " x[" << i << "]";

    std::vector<double> product(c.n);
    sys.system.transposed_product(sys.jac.data(), w.data(), product.data());
    for (std::size_t j = 0; j < c.n; ++j) {
      double s = 0;
      for (std::size_t i = 0; i < c.n; ++i) s += entry(sys, i, j) * w[i];
      EXPECT_NEAR(product[j], s, 1e-13 * c.n) << "kind " << static_cast<int>(c.kind) << " n " << c.n << " column " << j;
    }
  }
}

// The plain solve on the same factors still solves the untransposed system:
// the new solve reads the factors and never writes them.
TEST(TransposedSolve, LeavesTheFactorsForThePlainSolve) {
  std::mt19937 gen(31);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const Case& c : cases) {
    Bound sys(made(c, gen));
    const EntryMap map = sys.system.entries();
    for (std::size_t j = 0; j < c.n; ++j)
      for (std::size_t i = 0; i < c.n; ++i)
        if (map.holds(i, j)) sys.jac[map.offset(i, j)] = u(gen);
    sys.system.build(c.d);
    ASSERT_EQ(sys.system.factor(), 0);
    std::vector<double> b(c.n), x(c.n), y(c.n);
    for (std::size_t i = 0; i < c.n; ++i) b[i] = u(gen);
    x = b;
    sys.system.solve(x.data());
    y = b;
    sys.system.solve_transposed(y.data());
    y = b;
    sys.system.solve(y.data());
    for (std::size_t i = 0; i < c.n; ++i) EXPECT_EQ(x[i], y[i]) << c.n;
  }
}

}  // namespace
