#include "cli/command.hpp"

#include <cstdio>
#include <new>
#include <string>

#include "commands.hpp"
#include "output_file.hpp"
#include "help.hpp"
#include "mech/parse.hpp"

namespace cli {

int usage_error(const std::string& message) {
  std::fprintf(stderr, "kinsim: %s\n%s", message.c_str(), USAGE);
  return EXIT_BAD_INPUT;
}

Loaded load_or_report(const std::string& path, const std::vector<std::string>& include_dirs) {
  Loaded loaded;
  mech::LoadResult result = mech::load(path, include_dirs);
  if (!result.io_error.empty()) {
    std::fprintf(stderr, "kinsim: %s\n", result.io_error.c_str());
    loaded.status = EXIT_IO;
    return loaded;
  }
  std::string text;
  for (const mech::Diagnostic& d : result.parsed.diagnostics) text += mech::render(d);
  const std::size_t errors = mech::error_count(result.parsed.diagnostics);
  if (result.parsed.stopped_early)
    text += path + ": stopped after " + std::to_string(mech::MAX_ERRORS) + " errors\n";
  if (errors > 0)
    text += path + ": " + std::to_string(errors) + (errors == 1 ? " error\n" : " errors\n");
  std::fputs(text.c_str(), stderr);
  if (!result.parsed.ok()) {
    loaded.status = EXIT_BAD_INPUT;
    return loaded;
  }
  loaded.mechanism = std::move(result.parsed.mechanism);
  return loaded;
}

std::vector<std::string> files_read(const mech::Mechanism& m) {
  if (m.files().empty()) return {m.file_name()};
  return {m.files().begin(), m.files().end()};
}

namespace {

int dispatch(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h" || command == "help") {
    return write_standard_output(HELP);
  }
  if (command == "run") return run_command(argc, argv);
  if (command == "check") return check_command(argc, argv);
  if (command == "sweep") return sweep_command(argc, argv);
  if (command == "ignite") return ignite_command(argc, argv);
  if (command == "sensitivity") return sensitivity_command(argc, argv);
  if (!command.empty() && command[0] == '-') return usage_error("unknown option '" + command + "'");
  return usage_error("unknown command '" + command + "'");
}

}  // namespace

int kinsim_command(int argc, char** argv) {
  try {
    return dispatch(argc, argv);
  } catch (const std::bad_alloc&) {
    // Files opened for the command have been closed on the way here; those
    // it created and never wrote are gone again.
    std::fputs("kinsim: out of memory\n", stderr);
    return EXIT_IO;
  }
}

}  // namespace cli
