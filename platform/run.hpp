// The program's entry into its platform: the front end that is linked sets
// up its services, runs program on the computation thread, and ends the
// process with the run's exit status.
#pragma once

namespace platform {

int run_program(void (*program)());

}  // namespace platform
