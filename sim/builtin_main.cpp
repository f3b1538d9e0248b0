// kinsim's built-in run alone: what `kinsim` does without arguments, from
// the same code (the same screen, the same difdat.txt, to the byte), in a
// program that needs only the run's own sources and not the mechanism
// tool's. `make run` builds and starts it first, so that a new clone shows
// the run within seconds, and builds the whole kinsim after.
#include <cstdio>

#include "platform/run.hpp"
#include "sim/about.hpp"
#include "sim/kinmain.hpp"

int main(int argc, char**) {
  if (argc > 1) {
    std::fputs("kinsim_builtin: the built-in run takes no arguments; kinsim itself runs, checks and sweeps "
               "mechanisms\n", stderr);
    return 2;
  }
  return platform::run_program(kinmain, {sim::ABOUT, nullptr});
}
