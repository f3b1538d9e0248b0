// The adjoint gradient of one end value with respect to every rate constant
// and initial value (ode/sensitivity/adjoint_solver.hpp) against the plain
// run it differentiates, on mass-action models with many parameters: a
// chain (band storage) and a random network of first-order and bimolecular
// reactions whose rates spread over six decades (sparse and dense
// storage; and sparse once more with J formed at every stage state instead
// of the model's own J^T w). Rodas5P, rtol 1e-6. Counters: the parameters, the run's steps,
// the checkpoint slots kept and their stride, and the bytes the adjoint
// holds (checkpoints, the sweep's segment, its linear system and vectors).
// Self-contained: adjoint_bench [google-benchmark flags].
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <span>
#include <vector>

#include "ode/sensitivity/adjoint_solver.hpp"
#include "ode/solver.hpp"
#include "tests/ode/sensitivity/hand_models.hpp"

namespace {

using adjoint_test::MassAction;

// n species, m >= n reactions: the first n take each species to the next
// (so every species reacts), the rest first order or bimolecular at random.
MassAction network(std::size_t n, std::size_t m, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> species(0, static_cast<int>(n) - 1);
  std::uniform_real_distribution<double> decade(-3.0, 3.0);
  MassAction model;
  model.n = n;
  for (std::size_t r = 0; r < m; ++r) {
    if (r < n) {
      model.reactions.push_back({static_cast<int>(r), MassAction::none, static_cast<int>((r + 1) % n), MassAction::none});
    } else if (gen() % 2 == 0) {
      model.reactions.push_back({species(gen), MassAction::none, species(gen), MassAction::none});
    } else {
      model.reactions.push_back({species(gen), species(gen), species(gen), species(gen)});
    }
    model.p.push_back(std::pow(10.0, decade(gen)));
  }
  return model;
}

std::vector<ode::linalg::SparsePosition> pattern_of(const MassAction& m) {
  std::vector<ode::linalg::SparsePosition> out;
  for (const auto& r : m.reactions)
    MassAction::each_species(r, [&](int row, double) {
      out.push_back({static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(r.a)});
      if (r.b != MassAction::none) out.push_back({static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(r.b)});
    });
  return out;
}

// The same model without its own J^T w: the sweep forms J at every stage
// state instead.
struct FormedJacobian {
  MassAction m;
  std::size_t size() const { return m.size(); }
  std::size_t parameter_count() const { return m.parameter_count(); }
  void rhs(double t, std::span<const double> y, std::span<double> f) const { m.rhs(t, y, f); }
  void jacobian(double t, std::span<const double> y, ode::MatrixRef<double> J) const { m.jacobian(t, y, J); }
  void hessian_transpose_product(double t, std::span<const double> y, std::span<const double> u,
                                 std::span<const double> w, std::span<double> out) const {
    m.hessian_transpose_product(t, y, u, w, out);
  }
  void parameter_jacobian_transpose(double t, std::span<const double> y, std::span<const double> w,
                                    std::span<double> out) const {
    m.parameter_jacobian_transpose(t, y, w, out);
  }
  void parameter_jacobian_product_transpose(double t, std::span<const double> y, std::span<const double> u,
                                            std::span<const double> w, std::span<double> out) const {
    m.parameter_jacobian_product_transpose(t, y, u, w, out);
  }
};

enum class Shape { chain_band, network_sparse, network_dense, network_sparse_formed_jacobian };

MassAction model_of(Shape shape) {
  return shape == Shape::chain_band ? adjoint_test::chain(200) : network(100, 400, 7);
}

template <class Storage>
void plain(benchmark::State& state, const MassAction& model, Storage storage) {
  ode::Solver<double> solver(model.n, ode::Method::rodas5p, storage);
  auto rhs = [&](double t, std::span<const double> y, std::span<double> f) { model.rhs(t, y, f); };
  auto jac = [&](double t, std::span<const double> y, ode::MatrixRef<double> J) { model.jacobian(t, y, J); };
  std::vector<double> y(model.n);
  const double times[] = {10.0};
  ode::Settings<double> s;
  s.autonomous = true;
  long steps = 0;
  for (auto _ : state) {
    std::fill(y.begin(), y.end(), 1.0);
    const auto result = solver.integrate(ode::Problem{rhs, jac}, 0.0, y, times, {}, s);
    if (!result.ok()) state.SkipWithError(result.message.data());
    steps = result.stats.accepted;
  }
  state.counters["steps"] = static_cast<double>(steps);
}

template <class Model, class Storage>
void gradient(benchmark::State& state, const Model& model, Storage storage, std::size_t slots) {
  ode::sensitivity::RosenbrockAdjoint<Model> adjoint(model, ode::Method::rodas5p, storage, slots);
  const std::size_t n = model.size();
  std::vector<double> y(n), end(n, 0.0), dy0(n), dp(model.parameter_count());
  end[n - 1] = 1.0;
  ode::Settings<double> s;
  s.autonomous = true;
  for (auto _ : state) {
    std::fill(y.begin(), y.end(), 1.0);
    if (!adjoint.integrate(0.0, y, 10.0, s).ok()) state.SkipWithError("run failed");
    if (adjoint.gradient(end, {}, dy0, dp) != 0) state.SkipWithError("sweep failed");
    benchmark::DoNotOptimize(dp.data());
  }
  state.counters["parameters"] = static_cast<double>(model.parameter_count());
  state.counters["steps"] = static_cast<double>(adjoint.checkpoints().steps());
  state.counters["kept"] = static_cast<double>(adjoint.checkpoints().kept());
  state.counters["stride"] = static_cast<double>(adjoint.checkpoints().stride());
  state.counters["bytes"] = static_cast<double>(adjoint.bytes());
}

void BM_PlainRun(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const MassAction model = model_of(shape);
  if (shape == Shape::chain_band) return plain(state, model, ode::Band{2, 1});
  if (shape == Shape::network_sparse || shape == Shape::network_sparse_formed_jacobian)
    return plain(state, model, ode::Sparse(pattern_of(model)));
  return plain(state, model, ode::Dense{});
}
void BM_AdjointGradient(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const auto slots = static_cast<std::size_t>(state.range(1));
  const MassAction model = model_of(shape);
  if (shape == Shape::chain_band) return gradient(state, model, ode::Band{2, 1}, slots);
  if (shape == Shape::network_sparse) return gradient(state, model, ode::Sparse(pattern_of(model)), slots);
  if (shape == Shape::network_sparse_formed_jacobian)
    return gradient(state, FormedJacobian{model}, ode::Sparse(pattern_of(model)), slots);
  return gradient(state, model, ode::Dense{}, slots);
}

BENCHMARK(BM_PlainRun)->ArgName("shape")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjointGradient)->ArgNames({"shape", "slots"})->ArgsProduct({{0, 1, 2, 3}, {8, 64, 4096}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
