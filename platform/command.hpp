// Runs a line typed at a pause through the command interpreter.
#pragma once

namespace platform {

// Runs `/bin/sh -c line` to completion, with the program's standard streams.
// The outcome is ignored: the person at the pause typed it and sees its
// output.
void run_command(const char* line);

}  // namespace platform
