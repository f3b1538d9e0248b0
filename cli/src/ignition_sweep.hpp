// The ignition delay over a grid of initial temperatures and pressures, one
// fresh reactor per case on a pool of threads, for an ignition-delay curve:
// the table holds 1000/T beside the delays for its Arrhenius plot. Each
// case's result depends on that case alone, so the table is the same, bit
// for bit, whatever the number of threads.
#pragma once

#include <cstdio>
#include <span>
#include <vector>

#include "combustion/chemkin/mechanism.hpp"
#include "combustion/reactor/ignition.hpp"
#include "combustion/reactor/reactor.hpp"

namespace cli {

struct IgnitionCase {
  double temperature;  // K
  double pressure;     // Pa
};

struct IgnitionRow {
  combustion::reactor::Ignition ignition;
  double end_temperature = 0;
};

// Every temperature at every pressure, temperatures first.
std::vector<IgnitionCase> ignition_grid(std::span<const double> temperatures, std::span<const double> pressures);

std::vector<IgnitionRow> run_ignition_sweep(const combustion::chemkin::Mechanism& mechanism,
                                            combustion::reactor::Closure closure, std::span<const double> y0,
                                            std::span<const IgnitionCase> cases,
                                            const combustion::reactor::IgnitionSettings& settings, unsigned threads);

// CSV, one row per case: T0, P0, 1000/T0, both delays, dT/dt at the
// first, T at the end, steps and the solver's status.
void write_ignition_table(std::FILE* out, std::span<const IgnitionCase> cases, std::span<const IgnitionRow> rows);

}  // namespace cli
