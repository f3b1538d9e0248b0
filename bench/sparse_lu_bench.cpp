// The sparse linear system against the dense and banded ones and against
// KLU (SuiteSparse) on the iteration matrices of generated mechanisms
// (tests/support/mechanism_generator.hpp) of 50 to 600 species, three reactions a
// species: J at the initial state, d*I - J with d = 1/(0.25*h), h = 1e-3.
// Each timed iteration forms d*I - J from J and factorises and solves it:
// build + factor + solve for the library's systems, the copy of the values,
// klu_refactor and klu_solve for KLU (its analysis, AMD ordering, and first
// factorisation done once before). Also the sparse LU under AMD's ordering
// in place of its own minimum-degree one, and each ordering's fill.
//
//   sparse_lu_bench [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/mechanism_generator.hpp"
#include "mech/compiled.hpp"
#include "mech/parse.hpp"
#include "ode/linalg/linear_system.hpp"
#include "ode/solver.hpp"

extern "C" {
#include <amd.h>
#include <klu.h>
}

namespace {

constexpr double D = 1.0 / (0.25 * 1e-3);

// One mechanism's pattern and Jacobian, J(i, j) as (row, column, value).
struct Matrix {
  std::size_t n = 0;
  std::vector<ode::linalg::SparsePosition> pattern;
  std::vector<double> values;  // the pattern's order
  int lower = 0, upper = 0;    // the band that holds it, as numbered
};

Matrix matrix_of(std::size_t species) {
  support::GeneratedSize size;
  size.species = species;
  size.reactions = 3 * species;
  auto parsed = mech::parse(support::generated_mechanism(size), "generated.eqn");
  if (!parsed.ok()) std::abort();
  const mech::Mechanism& m = *parsed.mechanism;
  const mech::Compiled c(m);
  std::vector<double> k(c.reaction_count());
  if (!c.rate_coefficients(m.temperature(), {}, k).empty()) std::abort();
  std::vector<double> y(m.initial_values().begin(), m.initial_values().end());
  for (double& v : y) v = std::max(v, 1e-3);
  Matrix a;
  a.n = c.species_count();
  std::vector<double> dense(a.n * a.n, 0.0);
  c.jacobian(k, y, [&](std::size_t i, std::size_t j) -> double& { return dense[i + j * a.n]; });
  for (const auto& p : c.jacobian_pattern()) {
    a.pattern.push_back({p.row, p.column});
    a.values.push_back(dense[p.row + p.column * a.n]);
    a.lower = std::max(a.lower, static_cast<int>(p.row) - static_cast<int>(p.column));
    a.upper = std::max(a.upper, static_cast<int>(p.column) - static_cast<int>(p.row));
  }
  return a;
}

const Matrix& matrix(std::size_t species) {
  static std::vector<std::pair<std::size_t, std::unique_ptr<Matrix>>> made;
  for (const auto& [s, m] : made)
    if (s == species) return *m;
  made.emplace_back(species, std::make_unique<Matrix>(matrix_of(species)));
  return *made.back().second;
}

// A linear system of the library with J written through its entry map.
struct System {
  ode::linalg::LinearSystem<double> system;
  std::vector<double> jac, lu, sink = std::vector<double>(1);
  std::vector<int> piv;
  explicit System(ode::linalg::LinearSystem<double> s, const Matrix& a) : system(std::move(s)) {
    jac.assign(system.jacobian_size(), 0.0);
    lu.assign(system.lu_size(), 0.0);
    piv.assign(system.pivot_count() + 1, 0);
    system.bind(jac.data(), lu.data(), piv.data());
    const ode::linalg::EntryMap map = system.entries();
    for (std::size_t p = 0; p < a.pattern.size(); ++p)
      map.at(jac.data(), sink.data(), a.pattern[p].row, a.pattern[p].column) = a.values[p];
  }
};

void run_system(benchmark::State& state, System& s, std::size_t n) {
  std::vector<double> b(n);
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i) b[i] = 1.0;
    s.system.build(D);
    if (s.system.factor() != 0) state.SkipWithError("singular");
    s.system.solve(b.data());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}

void dense(benchmark::State& state) {
  const Matrix& a = matrix(static_cast<std::size_t>(state.range(0)));
  System s(ode::linalg::LinearSystem<double>(ode::linalg::DenseSystem<double>(a.n)), a);
  run_system(state, s, a.n);
}

void band(benchmark::State& state) {
  const Matrix& a = matrix(static_cast<std::size_t>(state.range(0)));
  System s(ode::linalg::LinearSystem<double>(ode::linalg::BandSystem<double>(a.n, a.lower, a.upper)), a);
  state.counters["width"] = a.lower + a.upper + 1;
  run_system(state, s, a.n);
}

void sparse(benchmark::State& state) {
  const Matrix& a = matrix(static_cast<std::size_t>(state.range(0)));
  ode::linalg::SparseSystem<double> sparse(a.n, a.pattern.data(), a.pattern.size());
  state.counters["nnz"] = static_cast<double>(a.pattern.size());
  state.counters["fill"] = static_cast<double>(sparse.structure().factor_entries());
  state.counters["updates"] = static_cast<double>(sparse.structure().updates());
  System s(ode::linalg::LinearSystem<double>(std::move(sparse)), a);
  run_system(state, s, a.n);
}

// The matrix d*I - J in compressed columns, as KLU and AMD take it.
struct Columns {
  std::vector<int> start, rows;
  std::vector<double> values;
};
Columns columns_of(const Matrix& a) {
  const ode::linalg::SparsePattern p(a.n, a.pattern.data(), a.pattern.size());
  std::vector<double> in_pattern(p.entries(), 0.0);
  for (std::size_t q = 0; q < a.pattern.size(); ++q)
    in_pattern[static_cast<std::size_t>(p.find(a.pattern[q].row, a.pattern[q].column))] = a.values[q];
  Columns c;
  c.start.assign(a.n + 1, 0);
  for (std::size_t q = 0; q < p.entries(); ++q) ++c.start[p.columns()[q] + 1];
  for (std::size_t j = 0; j < a.n; ++j) c.start[j + 1] += c.start[j];
  c.rows.resize(p.entries());
  c.values.resize(p.entries());
  std::vector<int> next(c.start.begin(), c.start.end() - 1);
  for (std::size_t i = 0; i < a.n; ++i)
    for (std::uint32_t q = p.row_start()[i]; q < p.row_start()[i + 1]; ++q) {
      const int at = next[p.columns()[q]]++;
      c.rows[at] = static_cast<int>(i);
      c.values[at] = -in_pattern[q] + (p.columns()[q] == i ? D : 0.0);
    }
  return c;
}

void klu(benchmark::State& state) {
  const Matrix& a = matrix(static_cast<std::size_t>(state.range(0)));
  Columns c = columns_of(a);  // KLU's arguments are not const
  const int n = static_cast<int>(a.n);
  klu_common common;
  klu_defaults(&common);
  klu_symbolic* symbolic = klu_analyze(n, c.start.data(), c.rows.data(), &common);
  std::vector<double> values = c.values, b(a.n);
  klu_numeric* numeric = klu_factor(c.start.data(), c.rows.data(), values.data(), symbolic, &common);
  if (!numeric) state.SkipWithError("klu_factor failed");
  for (auto _ : state) {
    std::copy(c.values.begin(), c.values.end(), values.begin());
    for (double& v : b) v = 1.0;
    klu_refactor(c.start.data(), c.rows.data(), values.data(), symbolic, numeric, &common);
    klu_solve(symbolic, numeric, n, 1, b.data(), &common);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.counters["fill"] = numeric ? static_cast<double>(numeric->lnz + numeric->unz) : 0;
  klu_free_numeric(&numeric, &common);
  klu_free_symbolic(&symbolic, &common);
}

// The sparse LU under AMD's ordering of the same pattern.
void sparse_amd(benchmark::State& state) {
  const Matrix& a = matrix(static_cast<std::size_t>(state.range(0)));
  const Columns c = columns_of(a);
  std::vector<int> order(a.n);
  if (amd_order(static_cast<int>(a.n), c.start.data(), c.rows.data(), order.data(), nullptr, nullptr) != AMD_OK)
    state.SkipWithError("amd_order failed");
  const std::vector<std::uint32_t> o(order.begin(), order.end());
  auto lu = std::make_shared<ode::linalg::SparseLu>(ode::linalg::SparsePattern(a.n, a.pattern.data(), a.pattern.size()), o);
  std::vector<double> jac(lu->pattern().entries(), 0.0), values(lu->factor_entries()), work(lu->work_size()), b(a.n);
  for (std::size_t q = 0; q < a.pattern.size(); ++q)
    jac[static_cast<std::size_t>(lu->pattern().find(a.pattern[q].row, a.pattern[q].column))] = a.values[q];
  state.counters["fill"] = static_cast<double>(lu->factor_entries());
  state.counters["updates"] = static_cast<double>(lu->updates());
  for (auto _ : state) {
    for (double& v : b) v = 1.0;
    lu->build(jac.data(), D, values.data());
    if (lu->factor(values.data(), work.data()) != 0) state.SkipWithError("singular");
    lu->solve(values.data(), b.data(), work.data());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}

// Making the structure: ordering, symbolic factorisation, schedule.
void sparse_setup(benchmark::State& state) {
  const Matrix& a = matrix(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    ode::linalg::SparseSystem<double> s(a.n, a.pattern.data(), a.pattern.size());
    benchmark::DoNotOptimize(&s);
  }
}

}  // namespace

BENCHMARK(dense)->Arg(50)->Arg(100)->Arg(200)->Arg(600)->Unit(benchmark::kMicrosecond);
BENCHMARK(band)->Arg(50)->Arg(100)->Arg(200)->Arg(600)->Unit(benchmark::kMicrosecond);
BENCHMARK(sparse)->Arg(50)->Arg(100)->Arg(200)->Arg(600)->Unit(benchmark::kMicrosecond);
BENCHMARK(sparse_amd)->Arg(50)->Arg(100)->Arg(200)->Arg(600)->Unit(benchmark::kMicrosecond);
BENCHMARK(klu)->Arg(50)->Arg(100)->Arg(200)->Arg(600)->Unit(benchmark::kMicrosecond);
BENCHMARK(sparse_setup)->Arg(50)->Arg(600)->Unit(benchmark::kMicrosecond);
