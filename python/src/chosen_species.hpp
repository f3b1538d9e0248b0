// An ensemble that keeps only the species asked for: each case's rows are
// copied, column by column, out of the state as the runner hands them over,
// so a large mechanism's ensemble holds cases x times x chosen values, not
// every species. The integration is the one ensemble::run_ensemble runs
// (the same runner, the same pool), hence the same bits in every column kept.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "ensemble/mechanism_ensemble.hpp"

namespace kinsim_python {

// columns: places in the state, in the order the result keeps them.
ensemble::EnsembleResult run_chosen(const mech::Compiled& compiled, const mech::RunSettings& shared,
                                    std::span<const ensemble::Case> cases, unsigned threads,
                                    const ensemble::Progress& progress, std::span<const std::size_t> columns);

}  // namespace kinsim_python
