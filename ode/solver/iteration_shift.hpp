// The shift d of the iteration matrix d*I - J of a Rosenbrock step of h:
// 1/(h gamma), gamma as the method rounds it. One formula for the kernel's
// callers (the solver's matrix setup, the program's stepper), so that each
// builds the matrix the kernel's stages assume. C++17.
#pragma once

namespace ode::kernel {

inline double iteration_shift(double h, double gamma) { return 1.0 / (h * gamma); }

}  // namespace ode::kernel
