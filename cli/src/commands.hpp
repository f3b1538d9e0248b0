// The commands behind cli::kinsim_command, and what they share.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "mech/mechanism.hpp"

namespace cli {

int run_command(int argc, char** argv);
int check_command(int argc, char** argv);
int sweep_command(int argc, char** argv);
int ignite_command(int argc, char** argv);
// kinsim run of a CHEMKIN-II mechanism in a reactor (run dispatches to it on --reactor).
int reactor_run_command(int argc, char** argv);
int sensitivity_command(int argc, char** argv);

// "kinsim: message" and the usage line on standard error; returns 2.
int usage_error(const std::string& message);

// Loads path, writing every diagnostic to standard error. On failure the
// mechanism is empty and status says why (1 unreadable, 2 bad input).
struct Loaded {
  std::optional<mech::Mechanism> mechanism;
  int status = EXIT_OK;
};
Loaded load_or_report(const std::string& path, const std::vector<std::string>& include_dirs = {});

// Every file the mechanism was read from: none of them may be an output.
std::vector<std::string> files_read(const mech::Mechanism& m);

}  // namespace cli
