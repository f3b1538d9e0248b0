// Runs a line typed at a pause through the command interpreter.
#pragma once

#include <string_view>

namespace platform {

// Runs `/bin/sh -c line` to completion, with the program's standard streams.
// The outcome is ignored: the person at the pause typed it and sees its
// output.
void run_command(const char* line);

// The same, for a front end whose screen is not the standard output: what
// the command writes to its standard output and error is handed to output
// line by line (without the line end; a last unended line too), in the order
// written.
void run_command(const char* line, void (*output)(std::string_view line));

}  // namespace platform
