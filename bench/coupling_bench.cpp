// The exact Jacobian of a mechanism whose coefficients read a sum of
// concentrations (the MCM's RO2), in its two forms, on the file given:
//   pattern  the summed species' columns in the sparse pattern (what the
//            runner does): one LU of the larger pattern;
//   rank one J = J0 + u v^T per quantity, solved with the LU of J0 alone
//            and a Sherman-Morrison update (ode/linalg/low_rank_update.hpp):
//            one more solve per factorisation (z = A0^-1 u), a dot product
//            and an axpy per solve.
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
#include "ode/linalg/low_rank_update.hpp"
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
  Dense J0(n), J(n);
  compiled.jacobian(k, y, J0);
  rates.jacobian(y, J);
  // J - J0 = U V^T, one term per quantity of the state, as the model gives them.
  ode::linalg::LowRankUpdate<double> update(n, compiled.coupling_rank());
  compiled.coupling_rows(update.rows());
  rates.coupling_columns(y, update.columns());
  Stored full = stored(J), own = stored(J0);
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
    double* work = own.factors.data() + own.lu.factor_entries();
    own.lu.build(own.values.data(), d, own.factors.data());
    own.lu.factor(own.factors.data(), work);
    update.prepare([&](double* v) { own.lu.solve(own.factors.data(), v, work); });
    for (int s = 0; s < stages; ++s) {
      x = b;
      own.lu.solve(own.factors.data(), x.data(), work);
      update.correct(x.data());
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
  std::printf("| rank %zu (Sherman-Morrison) | %zu | %zu | %zu | %.1f us |\n", update.rank(), own.values.size(), own.lu.factor_entries(),
              own.lu.updates(), 1e6 * t_rank_one);
  std::printf("\nthe two solutions differ by %.2g of the largest component\n", largest / size);
  return 0;
}
