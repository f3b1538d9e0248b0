#include "platform/run.hpp"
#include "sim/kinmain.hpp"

int main() { return platform::run_program(kinmain); }
