// What a model file implies stands in for options the command line leaves
// out: the output times it states (TSTART, TEND, DT of its initialisation
// code) for --from, --to and --every when no end time is given, and the
// absolute tolerance its units call for (mech/default_atol.hpp) for --atol.
#pragma once

#include "mech/mechanism.hpp"
#include "options.hpp"

namespace cli {

// True when the command line names its own times (--to or --times): the
// file's are then not used, and the times can be made before the file is read.
bool own_times(const RunOptions& options);
void take_run_defaults(const mech::Mechanism& mechanism, RunOptions& options);

}  // namespace cli
