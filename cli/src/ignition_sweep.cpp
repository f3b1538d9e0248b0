#include "ignition_sweep.hpp"

#include "ensemble/case_pool.hpp"
#include "ode/solver.hpp"

namespace cli {

namespace cr = combustion::reactor;

std::vector<IgnitionCase> ignition_grid(std::span<const double> temperatures, std::span<const double> pressures) {
  std::vector<IgnitionCase> cases;
  for (double p : pressures)
    for (double t : temperatures) cases.push_back({t, p});
  return cases;
}

std::vector<IgnitionRow> run_ignition_sweep(const combustion::chemkin::Mechanism& mechanism, cr::Closure closure,
                                            std::span<const double> y0, std::span<const IgnitionCase> cases,
                                            const cr::IgnitionSettings& settings, unsigned threads) {
  std::vector<IgnitionRow> rows(cases.size());
  ensemble::run_cases(cases.size(), threads, [&](unsigned) -> ensemble::Worker {
    // The reactor and its run on this thread; each case starts them afresh.
    auto reactor = std::make_shared<cr::Reactor>(mechanism, closure);
    auto run = std::make_shared<cr::IgnitionRun>(*reactor, settings);
    auto state = std::make_shared<std::vector<double>>(reactor->size());
    return [&, reactor, run, state](std::size_t index) {
      reactor->start(cases[index].temperature, cases[index].pressure, y0, *state);
      rows[index].ignition = run->run(*state);
      rows[index].end_temperature = (*state)[0];
    };
  });
  return rows;
}

void write_ignition_table(std::FILE* out, std::span<const IgnitionCase> cases, std::span<const IgnitionRow> rows) {
  std::fprintf(out, "T0_K,P0_Pa,1000_over_T0,delay_max_dTdt_s,delay_T0_plus_400K_s,max_dTdt_K_s,T_end_K,steps,status\n");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& ig = rows[i].ignition;
    std::fprintf(out, "%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%ld,%s\n", cases[i].temperature, cases[i].pressure,
                 1000 / cases[i].temperature, ig.delay, ig.delay_plus_400, ig.max_rate, rows[i].end_temperature,
                 ig.result.stats.accepted, ode::status_name(ig.result.status));
  }
}

}  // namespace cli
