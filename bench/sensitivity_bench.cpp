// Forward sensitivities against the plain run of the same file and
// settings: a run with p = 1 and p = 10 rate multipliers as directions
// next to mech::run, on a generated mechanism of 200 species (always at
// hand) and, when given on the command line, on a file of one's own:
//   sensitivity_bench [FILE T0 T1]
// The goal: p = 10 at most 3 times the plain run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mech/parse.hpp"
#include "mech/run.hpp"
#include "mech/sensitivity.hpp"
#include "support/mechanism_generator.hpp"

namespace {

struct Case {
  mech::Compiled compiled;
  mech::RunSettings settings;
};

Case* generated() {
  static Case* c = [] {
    const auto parsed = mech::parse(support::generated_mechanism({200, 600, 3, 0}), "generated.eqn");
    if (!parsed.ok()) std::exit(1);
    mech::RunSettings s;
    s.times = {0.0, 1.0};
    s.rtol = 1e-6;
    s.atol = 1e-10;
    return new Case{mech::Compiled(*parsed.mechanism), s};
  }();
  return c;
}

Case* own = nullptr;

void plain(benchmark::State& state, Case* c) {
  for (auto _ : state) {
    const auto r = mech::run(c->compiled, {}, c->settings, {});
    if (!r.ok()) state.SkipWithError("the run failed");
    benchmark::DoNotOptimize(r.state.data());
  }
}

void forward(benchmark::State& state, Case* c) {
  mech::SensitivityRequest request;
  for (std::size_t d = 0; d < static_cast<std::size_t>(state.range(0)); ++d)
    request.directions.push_back({mech::SensitivityDirection::Kind::rate, d * c->compiled.reaction_count() / 10});
  double sink = 0;
  for (auto _ : state) {
    const auto r = mech::forward_sensitivities(
        c->compiled, c->settings, request,
        [&](double, std::span<const double>, std::span<const double> s, std::span<const double>) {
          return sink += s[0], true;
        });
    if (!r.ok()) state.SkipWithError("the run failed");
  }
  benchmark::DoNotOptimize(sink);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("generated/plain", plain, generated())->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("generated/forward", forward, generated())->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
  if (argc == 4) {
    auto loaded = mech::load(argv[1]);
    if (!loaded.ok()) {
      std::fprintf(stderr, "sensitivity_bench: cannot load %s\n", argv[1]);
      return 1;
    }
    mech::RunSettings s;
    s.t0 = std::atof(argv[2]);
    s.times = {std::atof(argv[3])};
    s.rtol = 1e-6;
    s.atol = 1e-2;
    own = new Case{mech::Compiled(*loaded.parsed.mechanism), s};
    benchmark::RegisterBenchmark("file/plain", plain, own)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("file/forward", forward, own)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
