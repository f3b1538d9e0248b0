// Mechanisms read as text against the same models written by hand in C++:
// derivative and Jacobian evaluations, whole runs through the same solver,
// the time to load and check a large generated mechanism, and the species
// count from which the dense LU takes most of a step. Prints Markdown.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/mechanism_generator.hpp"
#include "mech/compiled.hpp"
#include "mech/conservation.hpp"
#include "mech/parse.hpp"
#include "mech/problem.hpp"
#include "mech/run.hpp"
#include "ode/linalg/dense_lu.hpp"
#include "ode/solver.hpp"
#include "problems/testset/pollu.hpp"
#include "problems/testset/robertson.hpp"

namespace {

// ---- the models -----------------------------------------------------------

mech::Mechanism load_example(const std::string& name) {
  auto loaded = mech::load(std::string(MECHANISMS_DIR) + "/" + name + ".eqn");
  if (!loaded.ok()) {
    std::fprintf(stderr, "mech_bench: cannot load %s\n", name.c_str());
    std::exit(1);
  }
  return *loaded.parsed.mechanism;
}

struct MechModel {
  mech::Mechanism mechanism;
  mech::Compiled compiled;
  std::vector<double> k;
  explicit MechModel(const std::string& name)
      : mechanism(load_example(name)), compiled(mechanism), k(compiled.reaction_count()) {
    compiled.rate_coefficients(mechanism.temperature(), {}, k);
  }
};

// The solver's own view of its dense Jacobian storage, for both models.
struct DenseMatrix {
  std::size_t n;
  std::vector<double> a;
  explicit DenseMatrix(std::size_t size) : n(size), a(size * size) {}
  ode::MatrixRef<double> ref() { return {a.data(), n, n, -1, -1, nullptr}; }
};

// A state in the middle of each run, so that no factor is zero.
std::vector<double> mid_state(std::size_t n) {
  std::vector<double> y(n);
  for (std::size_t i = 0; i < n; ++i) y[i] = 0.01 * static_cast<double>(i + 1);
  return y;
}

// ---- evaluations: mechanism and hand-written, same state ------------------

template <class Hand>
void hand_rhs(benchmark::State& state) {
  const auto y = mid_state(Hand::n);
  std::vector<double> f(Hand::n);
  typename Hand::Rhs rhs;
  for (auto _ : state) {
    rhs(0.0, y, f);
    benchmark::DoNotOptimize(f.data());
    benchmark::ClobberMemory();
  }
}
template <class Hand>
void hand_jac(benchmark::State& state) {
  const auto y = mid_state(Hand::n);
  DenseMatrix J(Hand::n);
  typename Hand::Jac jac;
  for (auto _ : state) {
    std::fill(J.a.begin(), J.a.end(), 0.0);
    jac(0.0, y, J.ref());
    benchmark::DoNotOptimize(J.a.data());
    benchmark::ClobberMemory();
  }
}
void mech_rhs(benchmark::State& state, const char* name) {
  const MechModel model(name);
  const auto y = mid_state(model.compiled.species_count());
  std::vector<double> f(y.size());
  const mech::Rhs rhs{&model.compiled, model.k};
  for (auto _ : state) {
    rhs(0.0, y, f);
    benchmark::DoNotOptimize(f.data());
    benchmark::ClobberMemory();
  }
}
void mech_jac(benchmark::State& state, const char* name) {
  const MechModel model(name);
  const auto y = mid_state(model.compiled.species_count());
  DenseMatrix J(y.size());
  const mech::Jacobian jac{&model.compiled, model.k};
  for (auto _ : state) {
    std::fill(J.a.begin(), J.a.end(), 0.0);
    jac(0.0, y, J.ref());
    benchmark::DoNotOptimize(J.a.data());
    benchmark::ClobberMemory();
  }
}

// ---- whole runs through the same solver ------------------------------------

// The tolerances and limits of every whole run, timed or counted.
template <class Hand>
ode::Settings<double> run_settings() {
  ode::Settings<double> s;
  s.rtol = 1e-6;
  s.atol = Hand::atol(1e-6);
  s.autonomous = true;
  s.max_steps = 1000000;
  return s;
}

// Runs problem from the hand-written model's start to its end, as often as asked.
template <class Hand, class P>
void run_to_end(benchmark::State& state, const P& problem) {
  ode::Solver<double> solver(Hand::n);
  const ode::Settings<double> s = run_settings<Hand>();
  const double times[] = {Hand::t_end};
  std::vector<double> y(Hand::n);
  for (auto _ : state) {
    std::copy(Hand::y0.begin(), Hand::y0.end(), y.begin());
    auto r = solver.integrate(problem, 0.0, std::span<double>(y), std::span<const double>(times),
                              std::span<double>(), s);
    benchmark::DoNotOptimize(r.stats.steps);
  }
}
template <class Hand>
void hand_run(benchmark::State& state) {
  run_to_end<Hand>(state, ode::Problem{typename Hand::Rhs{}, typename Hand::Jac{}});
}
template <class Hand>
void mech_run(benchmark::State& state, const char* name) {
  const MechModel model(name);
  run_to_end<Hand>(state, ode::Problem{mech::Rhs{&model.compiled, model.k}, mech::Jacobian{&model.compiled, model.k}});
}

// ---- collecting and printing -------------------------------------------------

std::map<std::string, std::vector<double>> samples;  // seconds per iteration

class Collector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        samples[r.run_name.function_name].push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
  }
};

double median(const std::string& name) {
  std::vector<double> v = samples[name];
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// ---- generated mechanisms ---------------------------------------------------

// Generated mechanisms from the examples' size to the size of the largest
// real ones and well past it, and one of the largest size with 20,000
// warnings: the time of each stage of `kinsim check` alone (parse, compile,
// conserved totals) and of all three with the warnings rendered.
struct LoadCase {
  const char* name;
  support::GeneratedSize size;
  const char* target;
};
const LoadCase LOAD_CASES[] = {{"500x2000", {500, 2000, 1}, "< 50 ms"},
                               {"6000x17000", {6000, 17000, 1}, "< 1 s"},
                               {"6000x17000w20000", {6000, 17000, 1, 20000}, "< 0.5 s"},
                               {"3000x512000", {3000, 512000, 1}, "< 10 s"}};
const char* const LOAD_STAGES[] = {"parse", "compile", "totals", "check"};

void load_stage(benchmark::State& state, const LoadCase* c, std::string stage) {
  const std::string text = support::generated_mechanism(c->size);
  const auto parsed = mech::parse(text, "generated.eqn");
  for (auto _ : state) {
    if (stage == "parse" || stage == "check") {
      auto again = mech::parse(text, "generated.eqn");
      benchmark::DoNotOptimize(again.mechanism->reactions().data());
      if (stage == "parse") continue;
      // The warnings as `kinsim check` prints them.
      std::size_t shown = 0;
      for (const mech::Diagnostic& d : again.diagnostics) shown += mech::render(d).size();
      benchmark::DoNotOptimize(shown);
    }
    if (stage == "compile" || stage == "check") {
      const mech::Compiled compiled(*parsed.mechanism);
      benchmark::DoNotOptimize(compiled.jacobian_nonzeros());
    }
    if (stage == "totals" || stage == "check") {
      auto totals = mech::conserved_totals(*parsed.mechanism);
      benchmark::DoNotOptimize(totals.data());
    }
  }
}

void register_load_stages() {
  for (const LoadCase& c : LOAD_CASES)
    for (const char* stage : LOAD_STAGES) {
      auto* b = benchmark::RegisterBenchmark((std::string("load_") + stage + "_" + c.name).c_str(), load_stage, &c,
                                             std::string(stage));
      b->Unit(benchmark::kMillisecond);
      if (c.size.reactions > 100000) b->Iterations(1);
    }
}

void load_table() {
  std::printf("\n| generated mechanism | file (MB) | parse (ms) | compile (ms) | conserved totals (ms) | "
              "all three, as `kinsim check` (ms) | target |\n|---|---|---|---|---|---|---|\n");
  for (const LoadCase& c : LOAD_CASES) {
    const std::string name = c.name;
    std::string what = std::to_string(c.size.species);
    what.append(" species, ").append(std::to_string(c.size.reactions)).append(" reactions");
    if (c.size.unused_initial_values > 0)
      what.append(", ").append(std::to_string(c.size.unused_initial_values)).append(" warnings");
    std::printf("| %s | %.1f | %.1f | %.1f | %.1f | %.1f | %s |\n", what.c_str(),
                static_cast<double>(support::generated_mechanism(c.size).size()) / 1e6,
                median("load_parse_" + name) * 1e3, median("load_compile_" + name) * 1e3,
                median("load_totals_" + name) * 1e3, median("load_check_" + name) * 1e3, c.target);
  }
}

// The share of one step that the LU takes, for generated mechanisms of
// growing size: a step's time from a whole run (wall time over attempts),
// the LU's from factorising a matrix of that order alone.
void lu_share_table() {
  std::printf("\n| species | reactions | steps | time per step (us) | dense LU (us) | LU share |\n|---|---|---|---|---|---|\n");
  for (std::size_t n : {20u, 50u, 100u, 150u, 200u, 250u, 300u, 400u, 500u, 600u}) {
    const std::string text = support::generated_mechanism({n, 4 * n, 7});
    auto parsed = mech::parse(text, "generated.eqn");
    const mech::Compiled compiled(*parsed.mechanism);
    const auto totals = mech::conserved_totals(*parsed.mechanism);
    mech::RunSettings s;
    s.times = {1.0};
    s.rtol = 1e-6;
    s.atol = 1e-10;
    mech::RunResult result = mech::run(compiled, totals, s, {});
    for (int rep = 0; rep < 4; ++rep) {  // the fastest of five runs
      const mech::RunResult again = mech::run(compiled, totals, s, {});
      if (again.wall_seconds < result.wall_seconds) result = again;
    }
    const double per_step = result.wall_seconds / static_cast<double>(std::max(1L, result.solver.stats.steps));

    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> a(n * n), work(n * n);
    for (std::size_t i = 0; i < n * n; ++i) a[i] = u(rng);
    for (std::size_t i = 0; i < n; ++i) a[i + i * n] += static_cast<double>(n);
    std::vector<int> piv(n);
    // The fastest of many factorisations: what the LU costs inside a step,
    // where the matrix is as warm in cache as here.
    double lu = INFINITY;
    const auto begin = std::chrono::steady_clock::now();
    for (int rep = 0; rep < 1000 && std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(300); ++rep) {
      work = a;
      const auto start = std::chrono::steady_clock::now();
      ode::linalg::dense_lu_factor(work.data(), n, n, piv.data());
      benchmark::DoNotOptimize(work.data());
      lu = std::min(lu, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("| %zu | %zu | %ld | %.1f | %.1f | %.0f %% |\n", n, 4 * n, result.solver.stats.steps, per_step * 1e6,
                lu * 1e6, 100.0 * std::min(1.0, result.solver.stats.lu_decompositions * lu / result.wall_seconds));
  }
}

}  // namespace

// One run of the generated mechanism of n species, for counting
// instructions under callgrind (mech_bench --run-generated N): the LU's
// share of a step measured without the noise of a shared machine.
int run_generated(std::size_t n) {
  auto parsed = mech::parse(support::generated_mechanism({n, 4 * n, 7}), "generated.eqn");
  const mech::Compiled compiled(*parsed.mechanism);
  mech::RunSettings s;
  s.times = {1.0};
  s.rtol = 1e-6;
  s.atol = 1e-10;
  const auto result = mech::run(compiled, mech::conserved_totals(*parsed.mechanism), s, {});
  std::printf("%zu species: %ld steps, %ld LU\n", n, result.solver.stats.steps, result.solver.stats.lu_decompositions);
  return result.ok() ? 0 : 1;
}

// count evaluations of one model (mech_bench --evaluate robertson|pollu
// hand|mech rhs|jac COUNT), for instruction counts under callgrind.
template <class Hand>
int evaluate(const std::string& model, const std::string& who, const std::string& what, long count) {
  const auto y = mid_state(Hand::n);
  std::vector<double> f(Hand::n);
  DenseMatrix J(Hand::n);
  const MechModel mech_model(model);
  const mech::Rhs rhs{&mech_model.compiled, mech_model.k};
  const mech::Jacobian jac{&mech_model.compiled, mech_model.k};
  for (long i = 0; i < count; ++i) {
    if (what == "rhs") {
      if (who == "hand") typename Hand::Rhs{}(0.0, y, f);
      else rhs(0.0, y, f);
      benchmark::DoNotOptimize(f.data());
    } else {
      if (who == "hand") typename Hand::Jac{}(0.0, y, J.ref());
      else jac(0.0, y, J.ref());
      benchmark::DoNotOptimize(J.a.data());
    }
    benchmark::ClobberMemory();
  }
  return 0;
}

// One whole run (mech_bench --solve robertson|pollu hand|mech), for
// instruction counts under callgrind.
template <class Hand, class Rhs, class Jac>
long solve_once(Rhs rhs, Jac jac) {
  ode::Solver<double> solver(Hand::n);
  const ode::Settings<double> s = run_settings<Hand>();
  const double times[] = {Hand::t_end};
  std::vector<double> y(Hand::y0.begin(), Hand::y0.end());
  const auto r = solver.integrate(ode::Problem{rhs, jac}, 0.0, std::span<double>(y), std::span<const double>(times),
                                  std::span<double>(), s);
  return r.stats.steps;
}
template <class Hand>
int solve(const std::string& model, const std::string& who) {
  const MechModel m(model);
  const long steps = who == "hand" ? solve_once<Hand>(typename Hand::Rhs{}, typename Hand::Jac{})
                                   : solve_once<Hand>(mech::Rhs{&m.compiled, m.k}, mech::Jacobian{&m.compiled, m.k});
  std::printf("%s %s: %ld steps\n", model.c_str(), who.c_str(), steps);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--solve")
    return std::string(argv[2]) == "pollu" ? solve<problems::testset::Pollu>(argv[2], argv[3])
                                           : solve<problems::testset::Robertson>(argv[2], argv[3]);
  if (argc == 6 && std::string(argv[1]) == "--evaluate") {
    const std::string model = argv[2];
    return model == "pollu" ? evaluate<problems::testset::Pollu>(model, argv[3], argv[4], std::stol(argv[5]))
                            : evaluate<problems::testset::Robertson>(model, argv[3], argv[4], std::stol(argv[5]));
  }
  if (argc == 3 && std::string(argv[1]) == "--run-generated") return run_generated(std::stoul(argv[2]));
  using problems::testset::Pollu;
  using problems::testset::Robertson;
  benchmark::RegisterBenchmark("robertson_rhs_hand", hand_rhs<Robertson>);
  benchmark::RegisterBenchmark("robertson_rhs_mech", mech_rhs, "robertson");
  benchmark::RegisterBenchmark("robertson_jac_hand", hand_jac<Robertson>);
  benchmark::RegisterBenchmark("robertson_jac_mech", mech_jac, "robertson");
  benchmark::RegisterBenchmark("pollu_rhs_hand", hand_rhs<Pollu>);
  benchmark::RegisterBenchmark("pollu_rhs_mech", mech_rhs, "pollu");
  benchmark::RegisterBenchmark("pollu_jac_hand", hand_jac<Pollu>);
  benchmark::RegisterBenchmark("pollu_jac_mech", mech_jac, "pollu");
  benchmark::RegisterBenchmark("robertson_run_hand", hand_run<Robertson>);
  benchmark::RegisterBenchmark("robertson_run_mech", mech_run<Robertson>, "robertson");
  benchmark::RegisterBenchmark("pollu_run_hand", hand_run<Pollu>);
  benchmark::RegisterBenchmark("pollu_run_mech", mech_run<Pollu>, "pollu");
  register_load_stages();
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  std::printf("## Mechanisms read as text against the same models written by hand\n\n");
  std::printf("| what | by hand | from the mechanism | ratio |\n|---|---|---|---|\n");
  const std::string rows[][2] = {
      {"robertson_rhs", "Robertson derivative (ns)"},
      {"robertson_jac", "Robertson Jacobian (ns)"},
      {"pollu_rhs", "POLLU derivative (ns)"},
      {"pollu_jac", "POLLU Jacobian (ns)"},
      {"robertson_run", "Robertson run, 0 to " + std::to_string(static_cast<long long>(Robertson::t_end)) + ", rtol 1e-6 (us)"},
      {"pollu_run", "POLLU run, 0 to 60, rtol 1e-6 (us)"}};
  for (auto& row : rows) {
    const double hand = median(row[0] + "_hand"), mech = median(row[0] + "_mech");
    const double scale = row[0].find("_run") != std::string::npos ? 1e6 : 1e9;
    std::printf("| %s | %.1f | %.1f | %.2f |\n", row[1].c_str(), hand * scale, mech * scale, mech / hand);
  }
  load_table();
  lu_share_table();
  return 0;
}
