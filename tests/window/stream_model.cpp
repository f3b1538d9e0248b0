// A small program for the window front end's hold tests: numbered screen
// lines at a steady pace for about a minute, so that the run can be held
// and let go from the menu while it writes.
#include <chrono>
#include <string>
#include <thread>

#include "platform/platform.hpp"
#include "platform/run.hpp"

namespace {

constexpr int LINES = 30000;
constexpr auto PACE = std::chrono::milliseconds(2);

void stream_model() {
  for (int i = 1; i <= LINES; ++i) {
    platform::screen_line(" line " + std::to_string(i));
    std::this_thread::sleep_for(PACE);
  }
}

}  // namespace

int main() { return platform::run_program(stream_model); }
