// The settings a sweep ran with, as the JSON its table and its HDF5 file
// carry: the keys of kinsim.ensemble's shared settings (atol,
// atol_by_species, initial, max_steps, method, rates, rtol, t0, temperature,
// times), then vary (the --vary texts) and threads (the pool's size). The
// method is the one the cases ran (automatic's choice for their rtol), or
// automatic when a varied rtol made it choose more than one.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "mech/run.hpp"

namespace cli {

std::string settings_json(const mech::RunSettings& settings, const std::vector<std::string>& vary, unsigned threads,
                          std::span<const mech::CaseSettings> cases = {});

}  // namespace cli
