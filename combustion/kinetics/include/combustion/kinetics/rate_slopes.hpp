// The temperature and pressure slopes of the rate forms, differentiated
// analytically, for the reactor's exact Jacobian. Each is the derivative of
// the logarithm of the rate (d ln k / dT in 1/K), which is what the chain
// rule through products of rates needs, at the same arguments as the
// matching function of rate_forms.hpp.
#pragma once

#include <vector>

#include "combustion/chemkin/mechanism.hpp"

namespace combustion::kinetics {

// d ln(A T^b exp(-Ea/RT)) / dT = b/T + (Ea/R)/T^2.
inline double arrhenius_slope(const chemkin::Arrhenius& rate, double t) {
  return (rate.b + rate.ea_over_r / t) / t;
}

// Of a broadening factor F(T, Pr): d ln F / d ln Pr at fixed T, and
// d ln F / dT at fixed Pr.
struct BlendSlopes {
  double log_pr = 0;
  double t = 0;
};
BlendSlopes troe_slopes(const chemkin::Troe& troe, double t, double pr);
BlendSlopes sri_slopes(const chemkin::Sri& sri, double t, double pr);

// Of a falloff rate k = k_inf Pr/(1+Pr) F with Pr = k0 [M] / k_inf:
// d ln k / d ln [M] at fixed T, and d ln k / dT at fixed [M]; k_inf and k0
// already evaluated at t. Both 0 where the rate is (no collisions).
struct FalloffSlopes {
  double log_m = 0;
  double t = 0;
};
FalloffSlopes falloff_slopes(const chemkin::Reaction& reaction, double t, double third_body, double k_inf,
                             double k0);

// d ln k / dT at fixed pressure p of a PLOG table and of a Chebyshev fit.
double plog_slope(const std::vector<chemkin::PressureRate>& table, double t, double p);
double chebyshev_slope(const chemkin::Chebyshev& fit, double t, double p);

}  // namespace combustion::kinetics
