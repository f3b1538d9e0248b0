// The settings a sweep ran with, as the JSON its table and its HDF5 file
// carry: the keys of kinsim.ensemble's shared settings (atol,
// atol_by_species, define, first_step, initial, max_steps, method, rates,
// rtol, t0, temperature, times), then environment (pressure,
// relative_humidity, latitude, longitude, date: --pressure, --rh, --lat,
// --lon, --date as days from 2000-01-01 12:00 UT), include_dirs, linear,
// vary (the --vary texts) and threads (the pool's size): every setting
// that changes a row, so that two tables of different rows never carry
// the same settings. define lists [NAME, EXPR] pairs in the order given
// (a later definition reads the earlier ones), null when there are none.
// The method is the one the cases ran (automatic's choice for their rtol),
// or automatic when a varied rtol made it choose more than one.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "mech/run.hpp"

namespace cli {

std::string settings_json(const mech::RunSettings& settings, const std::vector<std::string>& include_dirs,
                          const std::vector<std::string>& vary, unsigned threads,
                          std::span<const mech::CaseSettings> cases = {});

}  // namespace cli
