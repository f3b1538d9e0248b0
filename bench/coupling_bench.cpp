// The exact Jacobian of a mechanism whose coefficients read a sum of
// concentrations (the MCM's RO2), in its two forms, on the file given:
//   pattern  the summed species' columns in the sparse pattern (what the
//            runner does): one LU of the larger pattern;
//   rank one J = J0 + u v^T per quantity, solved with the LU of J0 alone
//            and a Sherman-Morrison update (what the runner does: the
//            linear system of ode/linalg/linear_system.hpp, J written
//            into it by the model): one more solve per factorisation
//            (z = A0^-1 u), a dot product and an axpy per solve.
// Times build + factor + STAGES solves, the linear algebra of one step
// attempt of a Rodas method, median of rounds, and checks that both forms
// solve the same system.
//   coupling_bench FILE.kpp [STAGES]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "mech/compiled.hpp"
#include "mech/parse.hpp"
#include "mech/timed_rates.hpp"
#include "ode/linalg/linear_system.hpp"
#include "ode/solver.hpp"
#include "ode/linalg/sparse_lu.hpp"

namespace {

struct Dense {
  std::size_t n;
  std::vector<double> a;
  explicit Dense(std::size_t size) : n(size), a(size * size, 0.0) {}
  double& operator()(std::size_t i, std::size_t j) { return a[i * n + j]; }
};

// The structure of the non-zeros of J (and the diagonal), J's values in it.
struct Stored {
  ode::linalg::SparseLu lu;
  std::vector<double> values, factors;
};
Stored stored(const Dense& J) {
  std::vector<ode::linalg::SparsePosition> at;
  for (std::uint32_t i = 0; i < J.n; ++i)
    for (std::uint32_t j = 0; j < J.n; ++j)
      if (J.a[i * J.n + j] != 0) at.push_back({i, j});
  Stored s{ode::linalg::SparseLu(ode::linalg::SparsePattern(J.n, at.data(), at.size())), {}, {}};
  const auto& p = s.lu.pattern();
  for (std::size_t i = 0; i < J.n; ++i)
    for (std::uint32_t q = p.row_start()[i]; q < p.row_start()[i + 1]; ++q) s.values.push_back(J.a[i * J.n + p.columns()[q]]);
  s.factors.resize(s.lu.factor_entries() + s.lu.work_size());
  return s;
}

double median_seconds(const std::function<void()>& once) {
  std::vector<double> rounds;
  for (int r = 0; r < 15; ++r) {
    const auto start = std::chrono::steady_clock::now();
    int times = 0;
    do {
      once();
      ++times;
    } while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(20));
    rounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / times);
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: coupling_bench FILE.kpp [STAGES]\n");
    return 2;
  }
  const int stages = argc > 2 ? std::atoi(argv[2]) : 6;
  const auto loaded = mech::load(argv[1]);
  if (!loaded.ok()) {
    std::fprintf(stderr, "coupling_bench: cannot load %s\n", argv[1]);
    return 1;
  }
  const mech::Mechanism& m = *loaded.parsed.mechanism;
  const mech::Compiled compiled(m);
  const std::size_t n = compiled.species_count();
  std::vector<double> k(compiled.reaction_count()), fixed(m.fixed_values().begin(), m.fixed_values().end());
  if (!compiled.rate_coefficients(298, {}, k).empty()) return 1;
  if (!fixed.empty()) compiled.apply_fixed(fixed, k);
  std::vector<std::uint32_t> reactions;
  compiled.changing_reactions(mech::Environment{}, {}, reactions);
  const mech::Environment environment;
  mech::TimedRates rates(compiled, k, reactions, mech::RateContext{298.0, m.cfactor()}, fixed, &environment);
  std::vector<double> y(n);
  for (std::size_t s = 0; s < n; ++s) y[s] = 1e7 * (1 + static_cast<double>(s * 37 % 101) / 10);
  rates.at(43200.0, y);
  Dense J(n);
  rates.jacobian(y, J);
  // J0 in the sparse system of the mechanism's own pattern and J - J0 =
  // U V^T beside it, one term per quantity of the state, written by the
  // model as a run writes them.
  std::vector<ode::linalg::SparsePosition> own_pattern;
  for (const mech::JacobianPosition& p : compiled.jacobian_pattern()) own_pattern.push_back({p.row, p.column});
  const ode::linalg::SparseSystem<double> own_sparse(n, own_pattern.data(), own_pattern.size());
  ode::linalg::LinearSystem<double> own(own_sparse, compiled.coupling_rank());
  std::vector<double> own_jac(own.jacobian_size(), 0.0), own_lu(own.lu_size());
  std::vector<int> own_piv(own.pivot_count());
  own.bind(own_jac.data(), own_lu.data(), own_piv.data());
  double sink = 0;
  rates.jacobian(y, ode::MatrixRef<double>(own.jacobian(), own.entries(), &sink));
  Stored full = stored(J);
  const double d = 1.0 / (0.25 * 100.0);  // 1/(gamma h), a step of 100 s
  std::vector<double> b(n), x(n), reference(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::sin(static_cast<double>(i));
  const auto with_pattern = [&] {
    full.lu.build(full.values.data(), d, full.factors.data());
    full.lu.factor(full.factors.data(), full.factors.data() + full.lu.factor_entries());
    for (int s = 0; s < stages; ++s) {
      x = b;
      full.lu.solve(full.factors.data(), x.data(), full.factors.data() + full.lu.factor_entries());
    }
  };
  const auto rank_one = [&] {
    own.build(d);
    own.factor();
    for (int s = 0; s < stages; ++s) {
      x = b;
      own.solve(x.data());
    }
  };
  with_pattern();
  reference = x;
  rank_one();
  double largest = 0, size = 0;
  for (std::size_t i = 0; i < n; ++i) {
    largest = std::max(largest, std::fabs(x[i] - reference[i]));
    size = std::max(size, std::fabs(reference[i]));
  }
  const double t_pattern = median_seconds(with_pattern), t_rank_one = median_seconds(rank_one);
  std::printf("| form | J entries | LU entries | updates a factorisation | build + factor + %d solves |\n|---|---:|---:|---:|---:|\n", stages);
  std::printf("| columns in the pattern | %zu | %zu | %zu | %.1f us |\n", full.values.size(), full.lu.factor_entries(),
              full.lu.updates(), 1e6 * t_pattern);
  const ode::linalg::SparseLu& lu = own_sparse.structure();
  std::printf("| rank %zu (Sherman-Morrison) | %zu | %zu | %zu | %.1f us |\n", own.low_rank(), lu.pattern().entries(),
              lu.factor_entries(), lu.updates(), 1e6 * t_rank_one);
  std::printf("\nthe two solutions differ by %.2g of the largest component\n", largest / size);
  return 0;
}
