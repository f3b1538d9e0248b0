// The rate coefficient forms of CHEMKIN-II, each on its own: Arrhenius, the
// falloff blending functions, PLOG and Chebyshev. All in SI units.
#pragma once

#include "combustion/chemkin/mechanism.hpp"

namespace combustion::kinetics {

// A T^b exp(-Ea/(RT)); the second form with ln T already taken, to the same bits.
double arrhenius(const chemkin::Arrhenius& rate, double t);
double arrhenius(const chemkin::Arrhenius& rate, double t, double log_t);

// The broadening factor F of a falloff reaction at reduced pressure
// pr = k0 [M] / k_inf; Lindemann's is 1.
double troe_factor(const chemkin::Troe& troe, double t, double pr);
double sri_factor(const chemkin::Sri& sri, double t, double pr);

// k_inf Pr / (1 + Pr) F; the second form with k_inf and k0 already evaluated at t.
double falloff_rate(const chemkin::Reaction& reaction, double t, double third_body);
double falloff_rate(const chemkin::Reaction& reaction, double t, double third_body, double k_inf, double k0);

// Interpolated linearly in ln P between the two pressures around p (the sum
// of each pressure's expressions); held at the end values outside them.
double plog_rate(const std::vector<chemkin::PressureRate>& table, double t, double p);

// 10 to the Chebyshev series at (t, p).
double chebyshev_rate(const chemkin::Chebyshev& fit, double t, double p);

}  // namespace combustion::kinetics
