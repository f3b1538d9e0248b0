// The simulation run: A <=> B -> C from time 0 in fifty output intervals of
// 0.1, each integrated by odeint with the stiff stepper; two screen lines and
// one data record per point, then the step counts of the last interval, the
// final state and "NORMAL COMPLETION". Writes through the platform services
// (platform/platform.hpp) and returns when the run is complete.
#pragma once

#include "ode/contracts.hpp"

void kinmain();

namespace sim {

// The same run with another stepper in place of stiff (kinmain is
// run_kinetics(stiff)), for comparing steppers on this problem.
void run_kinetics(ode::StepFn stepper);

}  // namespace sim
