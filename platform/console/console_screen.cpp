// Screen lines on standard output, each ended by CR LF.
#include <cstdio>
#include <string_view>

#include "platform/platform.hpp"

namespace platform {

void screen_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputs("\r\n", stdout);
  // Flushed per line so that the output of a command run at a pause, and any
  // report on standard error, keep their place in the program's order.
  std::fflush(stdout);
}

}  // namespace platform
