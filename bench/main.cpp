// Benchmarks of the integration library against Boost.Odeint and SUNDIALS
// CVODE on the same problems, at equal accuracy, in one process; prints the
// tables as Markdown.
#include <benchmark/benchmark.h>
#include <sundials/sundials_dense.h>
#include <sundials/sundials_direct.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/floor.hpp"
#include "bench/getrf_reference.hpp"
#include "bench/ours.hpp"
#include "bench/peer_boost.hpp"
#include "bench/peer_cvode.hpp"
#include "bench/problem_set.hpp"
#include "ode/lu.hpp"
#include "ode/pause.hpp"

namespace bench {
namespace {

constexpr int REPETITIONS = 9;
constexpr double MIN_TIME = 0.05;  // seconds per repetition

// Our carrying mode's tolerances: rtol and an absolute floor at the error
// measure's floor, so that err/scale/rtol <= 1 means the same as the measure.
constexpr float OURS_RTOL = 1e-6f;
constexpr float OURS_ATOL = OURS_RTOL * static_cast<float>(ERROR_FLOOR);

// ---- timings, collected from Google Benchmark's repetitions ---------------

struct Timing {
  double median = 0.0;  // microseconds per solve
  double spread = 0.0;  // half the range of the repetitions, over the median
};
std::map<std::string, std::vector<double>> samples;

class Collector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        samples[r.run_name.function_name].push_back(r.GetAdjustedCPUTime());
  }
};

Timing timing(const std::string& name) {
  std::vector<double> v = samples[name];
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  const double median = v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
  return {median, 0.5 * (v.back() - v.front()) / median};
}

// Registers body as one row; problem's program-wide constants are set
// before its loop, as other rows may have changed them.
template <class Body>
void add(const std::string& name, Body body, const ProblemId* problem = nullptr) {
  const bool has_problem = problem != nullptr;
  const ProblemId id = has_problem ? *problem : ProblemId::kinetics;
  benchmark::RegisterBenchmark(name.c_str(), [body, has_problem, id](benchmark::State& state) {
    if (has_problem) setup_of(id);
    for (auto _ : state) body();
  })->Unit(benchmark::kMicrosecond)->Repetitions(REPETITIONS)->MinTime(MIN_TIME);
}

// Quick wall-clock time of one solve, for choosing among peer settings.
template <class Body>
double quick_time(Body body) {
  double best = 1e300;
  for (int r = 0; r < 5; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    best = std::min(best, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// ---- the rows of the first table -----------------------------------------

struct Row {
  std::string integrator;
  std::string settings;
  std::string key;  // benchmark name
  Counts counts;
  double error = 0.0;
};

struct ProblemRows {
  ProblemId id;
  std::vector<Row> rows;  // ours first: odeint, then the carrying mode
};

std::string tol_text(double rtol, double atol) {
  char s[64];
  if (atol > 0)
    std::snprintf(s, sizeof s, "rtol %.0e, atol %.0e", rtol, atol);
  else
    std::snprintf(s, sizeof s, "tol %.0e", rtol);
  return s;
}

const double RTOL_GRID[] = {1e-2, 3e-3, 1e-3, 3e-4, 1e-4, 3e-5, 1e-5, 3e-6, 1e-6, 3e-7,
                            1e-7, 3e-8, 1e-8, 3e-9, 1e-9, 3e-10, 1e-10, 3e-11, 1e-11};
const double ATOL_RATIO[] = {1e-6, 1e-8, 1e-10, 1e-12};

// Among the settings of a peer, the fastest that reaches target or better:
// for each atol/rtol ratio the loosest rtol that does, then the quickest.
template <class Solve>
bool choose(double target, Solve solve, double& rtol_out, double& atol_out) {
  double best_time = 1e300;
  for (double ratio : ATOL_RATIO)
    for (double rtol : RTOL_GRID) {
      Trajectory got;
      Counts c;
      double err = 0.0;
      if (!solve(rtol, rtol * ratio, got, c, err) || !(err <= target)) continue;
      const double t = quick_time([&] { solve(rtol, rtol * ratio, got, c, err); });
      if (t < best_time) {
        best_time = t;
        rtol_out = rtol;
        atol_out = rtol * ratio;
      }
      break;
    }
  return best_time < 1e300;
}

ProblemRows build_rows(ProblemId id) {
  ProblemRows pr{id, {}};
  const problems::Setup setup = setup_of(id);
  static Trajectory ref;
  reference(id, setup, ref);
  const std::string tag = name_of(id);

  auto ours_row = [&](const char* what, const problems::Driver& driver, const std::string& key) {
    static problems::Solution sol;
    problems::integrate(setup, driver, sol);
    Trajectory t;
    to_trajectory(sol, t);
    Row r{what, tol_text(driver.rtol, driver.carry ? driver.atol : 0.0), key,
          count_ours(setup, driver), error_of(t, ref, setup)};
    add(key, [setup, driver] {
      static problems::Solution s;
      problems::integrate(setup, driver, s);
      benchmark::DoNotOptimize(s.y[0][0]);
    }, &id);
    pr.rows.push_back(r);
  };
  ours_row("ours, odeint (the program's driver)", problems::Driver{}, tag + "/ours_odeint");
  // The carrying mode at its quickest setting that is at least as accurate
  // as the program's driver at its tolerance 1e-6; the peers must then match
  // what it reaches.
  problems::Driver carry{true, OURS_RTOL, OURS_ATOL};
  auto solve_ours = [&](double rtol, double atol, Trajectory& got, Counts&, double& err) {
    static problems::Solution sol;
    problems::integrate(setup, {true, static_cast<float>(rtol), static_cast<float>(atol)}, sol);
    to_trajectory(sol, got);
    err = error_of(got, ref, setup);
    return true;
  };
  double rtol = 0, atol = 0;
  if (choose(pr.rows.back().error, solve_ours, rtol, atol))
    carry = {true, static_cast<float>(rtol), static_cast<float>(atol)};
  ours_row("ours, odeint_carry", carry, tag + "/ours_carry");
  const double target = pr.rows.back().error;
  const DoubleModel model = double_model(id);

  for (bool dense : {false, true}) {
    auto solve = [&](double rtol, double atol, Trajectory& got, Counts& c, double& err) {
      boost_rosenbrock(model, setup, {rtol, atol, dense}, got, c);
      err = error_of(got, ref, setup);
      return true;
    };
    double rtol = 0, atol = 0;
    const std::string name = dense ? "Boost rosenbrock4, dense output" : "Boost rosenbrock4, controlled";
    const std::string key = tag + (dense ? "/boost_dense" : "/boost_controlled");
    if (!choose(target, solve, rtol, atol)) {
      pr.rows.push_back({name, "no setting reaches the error", "", {}, NAN});
      continue;
    }
    Row r{name, tol_text(rtol, atol), key, {}, 0.0};
    Trajectory got;
    solve(rtol, atol, got, r.counts, r.error);
    add(key, [setup, model, rtol, atol, dense] {
      static Trajectory out;
      Counts c;
      boost_rosenbrock(model, setup, {rtol, atol, dense}, out, c);
      benchmark::DoNotOptimize(out.y[0][0]);
    }, &id);
    pr.rows.push_back(r);
  }

  {
    auto cvode = std::make_shared<Cvode>(model);
    auto solve = [&](double rtol, double atol, Trajectory& got, Counts& c, double& err) {
      const bool ok = cvode->solve(setup, rtol, atol, got, c);
      err = error_of(got, ref, setup);
      return ok;
    };
    double rtol = 0, atol = 0;
    const std::string key = tag + "/cvode";
    if (!choose(target, solve, rtol, atol)) {
      pr.rows.push_back({"CVODE BDF, dense, analytic J", "no setting reaches the error", "", {}, NAN});
    } else {
      Row r{"CVODE BDF, dense, analytic J", tol_text(rtol, atol), key, {}, 0.0};
      Trajectory got;
      solve(rtol, atol, got, r.counts, r.error);
      add(key, [setup, cvode, rtol, atol] {
        static Trajectory out;
        Counts c;
        cvode->solve(setup, rtol, atol, out, c);
        benchmark::DoNotOptimize(out.y[0][0]);
      }, &id);
      pr.rows.push_back(r);
    }
  }
  return pr;
}

// The non-stiff problem: rkqs through both drivers against Boost's
// Cash-Karp controlled stepper.
ProblemRows build_nonstiff_rows() {
  const ProblemId id = ProblemId::oscillator;
  ProblemRows pr{id, {}};
  const problems::Setup setup = setup_of(id);
  static Trajectory ref;
  reference(id, setup, ref);
  const std::string tag = name_of(id);
  for (bool carry : {false, true}) {
    const problems::Driver driver{carry, OURS_RTOL, carry ? OURS_ATOL : 0.0f};
    static problems::Solution sol;
    problems::integrate(setup, driver, sol);
    Trajectory t;
    to_trajectory(sol, t);
    const std::string key = tag + (carry ? "/ours_carry" : "/ours_odeint");
    pr.rows.push_back({carry ? "ours, rkqs + odeint_carry" : "ours, rkqs + odeint",
                       tol_text(driver.rtol, carry ? driver.atol : 0.0), key,
                       count_ours(setup, driver, true), error_of(t, ref, setup)});
    add(key, [setup, driver] {
      static problems::Solution s;
      problems::integrate(setup, driver, s);
      benchmark::DoNotOptimize(s.y[0][0]);
    }, &id);
  }
  const double target = pr.rows.back().error;
  const DoubleModel model = double_model(id);
  auto solve = [&](double rtol, double atol, Trajectory& got, Counts& c, double& err) {
    boost_cash_karp(model, setup, rtol, atol, got, c);
    err = error_of(got, ref, setup);
    return true;
  };
  double rtol = 0, atol = 0;
  const std::string name = "Boost runge_kutta_cash_karp54, controlled";
  if (!choose(target, solve, rtol, atol)) {
    pr.rows.push_back({name, "no setting reaches the error", "", {}, NAN});
    return pr;
  }
  Row r{name, tol_text(rtol, atol), tag + "/boost_cash_karp", {}, 0.0};
  Trajectory got;
  solve(rtol, atol, got, r.counts, r.error);
  add(r.key, [setup, model, rtol, atol] {
    static Trajectory out;
    Counts c;
    boost_cash_karp(model, setup, rtol, atol, out, c);
    benchmark::DoNotOptimize(out.y[0][0]);
  }, &id);
  pr.rows.push_back(r);
  return pr;
}

// ---- tolerance sweep ------------------------------------------------------

struct SweepRow {
  ProblemId id;
  double tol;
  Row odeint, carry;
};

SweepRow sweep_row(ProblemId id, double tol) {
  const problems::Setup setup = setup_of(id);
  static Trajectory ref;
  reference(id, setup, ref);
  SweepRow s{id, tol, {}, {}};
  char key[96];
  for (bool carry : {false, true}) {
    const problems::Driver driver{carry, static_cast<float>(tol),
                                  carry ? static_cast<float>(tol * ERROR_FLOOR) : 0.0f};
    static problems::Solution sol;
    problems::integrate(setup, driver, sol);
    Trajectory t;
    to_trajectory(sol, t);
    std::snprintf(key, sizeof key, "%s/sweep_%s_%.0e", name_of(id), carry ? "carry" : "odeint", tol);
    Row r{carry ? "odeint_carry" : "odeint", tol_text(driver.rtol, driver.atol), key,
          count_ours(setup, driver), error_of(t, ref, setup)};
    add(key, [setup, driver] {
      static problems::Solution so;
      problems::integrate(setup, driver, so);
      benchmark::DoNotOptimize(so.y[0][0]);
    }, &id);
    (carry ? s.carry : s.odeint) = r;
  }
  return s;
}

// ---- the 50-by-50 factorisation -------------------------------------------

constexpr int LU_N = 50;
float lu_matrix[LU_N * LU_N];

void make_lu_matrix() {
  // The chain's iteration matrix pattern filled in: random, with a dominant
  // diagonal, so that both factorisations do the full dense work.
  std::mt19937 gen(7u);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int j = 0; j < LU_N; ++j)
    for (int i = 0; i < LU_N; ++i) lu_matrix[i + j * LU_N] = u(gen) + (i == j ? 20.0f : 0.0f);
}

void add_lu_benchmarks() {
  make_lu_matrix();
  add("lu/ludcmp_50", [] {
    static float a[LU_N * LU_N];
    static int perm[LU_N];
    float parity;
    std::memcpy(a, lu_matrix, sizeof a);
    ode::ludcmp(a, LU_N, LU_N, perm, parity);
    benchmark::DoNotOptimize(a[LU_N * LU_N - 1]);
  });
  add("lu/getrf_reference_50", [] {
    static double data[LU_N * LU_N];
    static int piv[LU_N];
    for (int k = 0; k < LU_N * LU_N; ++k) data[k] = lu_matrix[k];
    getrf_reference(data, LU_N, piv);
    benchmark::DoNotOptimize(data[LU_N * LU_N - 1]);
  });
  add("lu/getrf_50", [] {
    static double data[LU_N * LU_N];
    static double* cols[LU_N];
    static sunindextype piv[LU_N];
    for (int j = 0; j < LU_N; ++j) cols[j] = data + j * LU_N;
    for (int k = 0; k < LU_N * LU_N; ++k) data[k] = lu_matrix[k];
    SUNDlsMat_denseGETRF(cols, LU_N, LU_N, piv);
    benchmark::DoNotOptimize(data[LU_N * LU_N - 1]);
  });
}

// ---- printing -------------------------------------------------------------

double per_attempt(const Row& r) {
  return r.counts.lu > 0 ? timing(r.key).median / r.counts.lu : NAN;
}

void print_problem(const ProblemRows& pr) {
  std::printf("\n### %s\n\n", name_of(pr.id));
  std::printf("| integrator | settings | µs/solve (median) | spread | µs/LU attempt | steps | rejected | "
              "rhs | Jacobian | LU | error | ratio to ours |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  const double ours = timing(pr.rows[1].key).median;
  for (const Row& r : pr.rows) {
    if (r.key.empty()) {
      std::printf("| %s | %s | | | | | | | | | | |\n", r.integrator.c_str(), r.settings.c_str());
      continue;
    }
    const Timing t = timing(r.key);
    char attempt[32] = "–";
    if (r.counts.lu > 0) std::snprintf(attempt, sizeof attempt, "%.3f", per_attempt(r));
    std::printf("| %s | %s | %.1f | ±%.0f%% | %s | %ld | %ld | %ld | %ld | %ld | %.1e | %.2f |\n",
                r.integrator.c_str(), r.settings.c_str(), t.median, 100.0 * t.spread, attempt,
                r.counts.steps, r.counts.rejected, r.counts.rhs, r.counts.jac, r.counts.lu, r.error,
                t.median / ours);
  }
}

void print_sweep(const std::vector<SweepRow>& rows) {
  std::printf("\n### Ours across tolerances\n\n");
  std::printf("| problem | tolerance | odeint µs | steps | rejected | error | odeint_carry µs | steps | "
              "rejected | error |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const SweepRow& s : rows)
    std::printf("| %s | %.0e | %.1f | %ld | %ld | %.1e | %.1f | %ld | %ld | %.1e |\n", name_of(s.id),
                s.tol, timing(s.odeint.key).median, s.odeint.counts.steps, s.odeint.counts.rejected,
                s.odeint.error, timing(s.carry.key).median, s.carry.counts.steps,
                s.carry.counts.rejected, s.carry.error);
}

const Row* find(const ProblemRows& pr, const char* prefix) {
  for (const Row& r : pr.rows)
    if (r.integrator.rfind(prefix, 0) == 0 && !r.key.empty()) return &r;
  return nullptr;
}

// The faster of the two Boost configurations.
const Row* boost_best(const ProblemRows& pr) {
  const Row* best = nullptr;
  for (const Row& r : pr.rows)
    if (r.integrator.rfind("Boost", 0) == 0 && !r.key.empty() &&
        (!best || timing(r.key).median < timing(best->key).median))
      best = &r;
  return best;
}

void target_line(const char* what, double ratio, double target, bool at_least) {
  const bool met = at_least ? ratio >= target : ratio <= target;
  std::printf("| %s | %.2f | %s %.1f | %s |\n", what, ratio, at_least ? "≥" : "≤", target,
              met ? "met" : "NOT met");
}

void print_targets(const std::vector<ProblemRows>& all, double floor_us) {
  const ProblemRows& kin = all[0];
  const ProblemRows& rob = all[1];
  const ProblemRows& c50 = all[4];
  std::printf("\n### Targets\n\n| measure | value | target | |\n|---|---:|---:|---|\n");
  if (const Row* b = boost_best(kin))
    target_line("kinetics: µs/attempt rosenbrock4 ÷ ours (odeint)", per_attempt(*b) / per_attempt(kin.rows[0]), 5.0, true);
  target_line("kinetics: program's run ÷ scalar floor (the method's dependencies kept)",
              timing(kin.rows[0].key).median / floor_us, 2.0, false);
  target_line("kinetics: program's run ÷ throughput floor (no operation waits)",
              timing(kin.rows[0].key).median / timing("floor/throughput").median, 2.0, false);
  target_line("n=50: ludcmp ÷ GETRF (its algorithm, our flags)",
              timing("lu/ludcmp_50").median / timing("lu/getrf_reference_50").median, 1.5, false);
  target_line("n=50: ludcmp ÷ GETRF (Debian's SUNDIALS build)",
              timing("lu/ludcmp_50").median / timing("lu/getrf_50").median, 1.5, false);
  if (const Row* b = boost_best(c50))
    target_line("n=50: µs/attempt rosenbrock4 ÷ ours (odeint)", per_attempt(*b) / per_attempt(c50.rows[0]), 3.0, true);
  for (const ProblemRows* pr : {&kin, &rob}) {
    const double ours = timing(pr->rows[1].key).median;
    char what[128];
    if (const Row* b = boost_best(*pr)) {
      std::snprintf(what, sizeof what, "%s: Boost best ÷ ours (carry)", name_of(pr->id));
      target_line(what, timing(b->key).median / ours, 3.0, true);
    }
    if (const Row* c = find(*pr, "CVODE")) {
      std::snprintf(what, sizeof what, "%s: CVODE ÷ ours (carry)", name_of(pr->id));
      target_line(what, timing(c->key).median / ours, 10.0, true);
    }
  }
}

}  // namespace
}  // namespace bench

namespace {

// Pauses are part of some runs (step limits at the tightest tolerances):
// counted, not shown, so that they neither flood the tables nor wait.
long pauses = 0;
void count_pause(const char*) { ++pauses; }

}  // namespace

int main(int argc, char** argv) {
  using namespace bench;
  benchmark::Initialize(&argc, argv);
  ode::set_pause_handler(count_pause);
  std::printf("Choosing the peers' tolerances (equal accuracy)...\n");
  std::fflush(stdout);
  std::vector<ProblemRows> all;
  for (ProblemId id : ALL_PROBLEMS) all.push_back(build_rows(id));
  all.push_back(build_nonstiff_rows());
  std::vector<SweepRow> sweep;
  for (ProblemId id : {ProblemId::kinetics, ProblemId::robertson})
    for (double tol : {1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8}) sweep.push_back(sweep_row(id, tol));
  add_lu_benchmarks();
  const Counts run = count_ours(setup_of(ProblemId::kinetics), problems::Driver{});
  add("floor/scalar", [run] { benchmark::DoNotOptimize(scalar_floor(run.lu, run.steps)); });
  add("floor/throughput", [run] { benchmark::DoNotOptimize(throughput_floor(run.lu, run.steps)); });

  std::printf("Timing (%d repetitions per row)...\n", REPETITIONS);
  std::fflush(stdout);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  std::printf("\n## Benchmark tables\n\nTime per solve in µs (CPU time, median of %d repetitions; spread: "
              "half the range over the median). Error: largest |y − y_ref|/(|y_ref| + 1e-10) over all "
              "components and output points. Ours (odeint_carry) at its quickest setting that is at least "
              "as accurate as the program's driver at tol 1e-6; peers at the loosest tolerance that "
              "reaches the error of ours (odeint_carry) or smaller, the faster atol/rtol ratio of "
              "%g…%g.\n",
              REPETITIONS, ATOL_RATIO[3], ATOL_RATIO[0]);
  for (const ProblemRows& pr : all) print_problem(pr);
  print_sweep(sweep);
  const double floor_us = timing("floor/scalar").median;
  std::printf("\n### Kernels\n\n| kernel | µs (median) | spread |\n|---|---:|---:|\n");
  for (const char* k : {"lu/ludcmp_50", "lu/getrf_reference_50", "lu/getrf_50", "floor/scalar", "floor/throughput"})
    std::printf("| %s | %.2f | ±%.0f%% |\n", k, timing(k).median, 100.0 * timing(k).spread);
  print_targets(all, floor_us);
  std::printf("\nPauses met (and answered at once) over all runs: %ld\n", pauses);
  benchmark::Shutdown();
  return 0;
}
