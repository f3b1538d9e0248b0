// A small program for the window front end's pause tests: it writes three
// records and two screen lines, meets numerical trouble the way the
// integration library reports it, and after the pause writes one more line.
#include "ode/pause.hpp"
#include "platform/platform.hpp"
#include "platform/run.hpp"

namespace {

constexpr char TROUBLE[] = "stepsize not significant in stiff";

void pause_model() {
  platform::create_data_file("difdat.txt");
  platform::write_record("record 1");
  platform::write_record("record 2");
  platform::write_record("record 3");
  platform::screen_line(" before the pause");
  platform::screen_line(" second line");
  ode::runpause(TROUBLE);
  platform::screen_line(" after the pause");
}

}  // namespace

int main() { return platform::run_program(pause_model); }
