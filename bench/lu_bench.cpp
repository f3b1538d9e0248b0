// Micro-benchmarks of the solver face's LU factorisations (self-contained,
// registered with Google Benchmark): the dense LU in double against the
// right-looking GETRF algorithm compiled with the same flags
// (bench/getrf_reference.cpp), LAPACK's dgetrf and Eigen's PartialPivLU, at
// the sizes the solver meets, dense and bidiagonal; the banded LU against
// the dense one on long tridiagonal and pentadiagonal systems. Every timed
// iteration copies the matrix into the work array first (Eigen's compute()
// copies it too); the copy alone is timed as lu_copy.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cstring>
#include <random>
#include <vector>

#include "bench/getrf_reference.hpp"
#include "ode/linalg/band_lu.hpp"
#include "ode/linalg/dense_lu.hpp"

extern "C" void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);

namespace {

// Random entries in [-1, 1] with the diagonal raised by dominance (an
// iteration matrix I - h*gamma*J of a moderate step: no exchanges), or not
// raised (exchanges at most steps).
std::vector<double> dense_matrix(std::size_t n, double dominance) {
  std::mt19937 gen(static_cast<unsigned>(n) * 7u + 1u);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a(n * n);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < n; ++i) a[i + j * n] = u(gen) + (i == j ? dominance : 0.0);
  return a;
}

double dominance_of(benchmark::State& state) { return state.range(1) ? 0.0 : 20.0; }

void lu_copy(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto a = dense_matrix(n, dominance_of(state));
  std::vector<double> work(n * n);
  for (auto _ : state) {
    std::memcpy(work.data(), a.data(), n * n * sizeof(double));
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
}

void lu_ours(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto a = dense_matrix(n, dominance_of(state));
  std::vector<double> work(n * n);
  std::vector<int> piv(n);
  for (auto _ : state) {
    std::memcpy(work.data(), a.data(), n * n * sizeof(double));
    benchmark::DoNotOptimize(ode::linalg::dense_lu_factor(work.data(), n, n, piv.data()));
    benchmark::ClobberMemory();
  }
}

void lu_getrf_reference(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto a = dense_matrix(n, dominance_of(state));
  std::vector<double> work(n * n);
  std::vector<int> piv(n);
  for (auto _ : state) {
    std::memcpy(work.data(), a.data(), n * n * sizeof(double));
    bench::getrf_reference(work.data(), static_cast<int>(n), piv.data());
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
}

void lu_lapack_dgetrf(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto a = dense_matrix(static_cast<std::size_t>(n), dominance_of(state));
  std::vector<double> work(a.size());
  std::vector<int> piv(static_cast<std::size_t>(n));
  for (auto _ : state) {
    std::memcpy(work.data(), a.data(), a.size() * sizeof(double));
    int info = 0;
    dgetrf_(&n, &n, work.data(), &n, piv.data(), &info);
    benchmark::DoNotOptimize(info);
    benchmark::ClobberMemory();
  }
}

void lu_eigen(benchmark::State& state) {
  const auto n = static_cast<Eigen::Index>(state.range(0));
  const auto a = dense_matrix(static_cast<std::size_t>(n), dominance_of(state));
  const Eigen::Map<const Eigen::MatrixXd> matrix(a.data(), n, n);
  const Eigen::MatrixXd copy = matrix;
  Eigen::PartialPivLU<Eigen::MatrixXd> lu(n);
  for (auto _ : state) {
    lu.compute(copy);
    benchmark::DoNotOptimize(lu.matrixLU().data());
    benchmark::ClobberMemory();
  }
}

void dense_sizes(benchmark::internal::Benchmark* b) {
  for (const int n : {3, 4, 5, 6, 8, 20, 50, 100}) b->Args({n, 0});
  b->Args({50, 1});  // with row exchanges
}

BENCHMARK(lu_copy)->Apply(dense_sizes);
BENCHMARK(lu_ours)->Apply(dense_sizes);
BENCHMARK(lu_getrf_reference)->Apply(dense_sizes);
BENCHMARK(lu_lapack_dgetrf)->Apply(dense_sizes);
BENCHMARK(lu_eigen)->Apply(dense_sizes);

// A chain's iteration matrix stored dense: the diagonal and the one below
// it (y_i' = k y_(i-1) - k y_i), every u(k,j) right of the diagonal zero.
// The factorisation's steps skip the columns whose u is zero, as the GETRF
// algorithm does; the counts of instructions (callgrind) are the measure.
std::vector<double> bidiagonal_matrix(std::size_t n) {
  std::mt19937 gen(static_cast<unsigned>(n) * 5u + 3u);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a(n * n, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    a[j + j * n] = 4.0 + u(gen);
    if (j + 1 < n) a[j + 1 + j * n] = u(gen);
  }
  return a;
}

void lu_ours_bidiagonal(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto a = bidiagonal_matrix(n);
  std::vector<double> work(n * n);
  std::vector<int> piv(n);
  for (auto _ : state) {
    std::memcpy(work.data(), a.data(), n * n * sizeof(double));
    benchmark::DoNotOptimize(ode::linalg::dense_lu_factor(work.data(), n, n, piv.data()));
    benchmark::ClobberMemory();
  }
}

void lu_getrf_reference_bidiagonal(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto a = bidiagonal_matrix(n);
  std::vector<double> work(n * n);
  std::vector<int> piv(n);
  for (auto _ : state) {
    std::memcpy(work.data(), a.data(), n * n * sizeof(double));
    bench::getrf_reference(work.data(), static_cast<int>(n), piv.data());
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(lu_ours_bidiagonal)->Arg(20)->Arg(50)->Arg(100);
BENCHMARK(lu_getrf_reference_bidiagonal)->Arg(20)->Arg(50)->Arg(100);

// The solve with the factors, ours against Eigen's (which writes a
// vector of its own).
void lu_solve_ours(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  auto a = dense_matrix(n, 20.0);
  std::vector<int> piv(n);
  ode::linalg::dense_lu_factor(a.data(), n, n, piv.data());
  std::vector<double> b(n, 1.0);
  for (auto _ : state) {
    ode::linalg::dense_lu_solve(a.data(), n, n, piv.data(), b.data());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
void lu_solve_eigen(benchmark::State& state) {
  const auto n = static_cast<Eigen::Index>(state.range(0));
  const auto a = dense_matrix(static_cast<std::size_t>(n), 20.0);
  const Eigen::PartialPivLU<Eigen::MatrixXd> lu(Eigen::Map<const Eigen::MatrixXd>(a.data(), n, n));
  Eigen::VectorXd b = Eigen::VectorXd::Ones(n), x(n);
  for (auto _ : state) {
    x.noalias() = lu.solve(b);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(lu_solve_ours)->Arg(3)->Arg(8)->Arg(20)->Arg(50)->Arg(100);
BENCHMARK(lu_solve_eigen)->Arg(3)->Arg(8)->Arg(20)->Arg(50)->Arg(100);

// Banded: a diffusion-like band (dominant diagonal, random neighbours) of
// order n with kl = ku = w, factorised in band storage, against the dense
// LU of the same matrix.
std::vector<double> band_storage(std::size_t n, int w, std::size_t ldab) {
  std::mt19937 gen(11u);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> ab(ldab * n, 0.0);
  const auto kv = static_cast<std::size_t>(2 * w);
  for (std::size_t j = 0; j < n; ++j)
    for (long d = -w; d <= w; ++d) {
      const long i = static_cast<long>(j) + d;
      if (i < 0 || i >= static_cast<long>(n)) continue;
      ab[kv + static_cast<std::size_t>(d) + j * ldab] = u(gen) + (d == 0 ? 4.0 : 0.0);
    }
  return ab;
}

void band_lu(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const int w = static_cast<int>(state.range(1));
  const auto ldab = static_cast<std::size_t>(3 * w + 1);
  const auto ab = band_storage(n, w, ldab);
  std::vector<double> work(ab.size());
  std::vector<int> piv(n);
  for (auto _ : state) {
    std::memcpy(work.data(), ab.data(), ab.size() * sizeof(double));
    benchmark::DoNotOptimize(ode::linalg::band_lu_factor(work.data(), n, w, w, ldab, piv.data()));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(band_lu)->Args({100, 1})->Args({1000, 1})->Args({10000, 1})->Args({1000, 2})->Args({1000, 5});

void band_as_dense_lu(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const int w = static_cast<int>(state.range(1));
  const auto ldab = static_cast<std::size_t>(3 * w + 1);
  const auto ab = band_storage(n, w, ldab);
  std::vector<double> a(n * n, 0.0);
  for (std::size_t j = 0; j < n; ++j)
    for (long d = -w; d <= w; ++d) {
      const long i = static_cast<long>(j) + d;
      if (i >= 0 && i < static_cast<long>(n))
        a[static_cast<std::size_t>(i) + j * n] = ab[static_cast<std::size_t>(2 * w + d) + j * ldab];
    }
  std::vector<double> work(a.size());
  std::vector<int> piv(n);
  for (auto _ : state) {
    std::memcpy(work.data(), a.data(), a.size() * sizeof(double));
    benchmark::DoNotOptimize(ode::linalg::dense_lu_factor(work.data(), n, n, piv.data()));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(band_as_dense_lu)->Args({100, 1})->Args({1000, 1})->Args({1000, 2})->Unit(benchmark::kMicrosecond);

void band_solve(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const int w = static_cast<int>(state.range(1));
  const auto ldab = static_cast<std::size_t>(3 * w + 1);
  auto ab = band_storage(n, w, ldab);
  std::vector<int> piv(n);
  ode::linalg::band_lu_factor(ab.data(), n, w, w, ldab, piv.data());
  std::vector<double> b(n, 1.0);
  for (auto _ : state) {
    ode::linalg::band_lu_solve(ab.data(), n, w, w, ldab, piv.data(), b.data());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(band_solve)->Args({1000, 1})->Args({1000, 2});

}  // namespace
