// A species' standard-state thermodynamics from its NASA-7 fit, all
// dimensionless: cp/R, h/(RT), s/R and g/(RT) = h/(RT) - s/R, at the standard
// pressure of 1 atm. The low range is used for T <= t_mid, the high one above
// (the two ranges of a fit need not meet exactly at t_mid).
#pragma once

#include <array>
#include <cmath>

#include "combustion/chemkin/mechanism.hpp"

namespace combustion::kinetics {

using Nasa7Range = std::array<double, 7>;

inline double cp_over_r(const Nasa7Range& a, double t) {
  return a[0] + t * (a[1] + t * (a[2] + t * (a[3] + t * a[4])));
}
// d(cp/R)/dT, in 1/K.
inline double cp_over_r_slope(const Nasa7Range& a, double t) {
  return a[1] + t * (2 * a[2] + t * (3 * a[3] + t * (4 * a[4])));
}
inline double h_over_rt(const Nasa7Range& a, double t) {
  return a[0] + t * (a[1] / 2 + t * (a[2] / 3 + t * (a[3] / 4 + t * (a[4] / 5)))) + a[5] / t;
}
inline double s_over_r(const Nasa7Range& a, double t) {
  return a[0] * std::log(t) + t * (a[1] + t * (a[2] / 2 + t * (a[3] / 3 + t * (a[4] / 4)))) + a[6];
}

inline const Nasa7Range& nasa7_range(const chemkin::Nasa7& fit, double t) {
  return t <= fit.t_mid ? fit.low : fit.high;
}
inline double cp_over_r(const chemkin::Nasa7& fit, double t) { return cp_over_r(nasa7_range(fit, t), t); }
inline double cp_over_r_slope(const chemkin::Nasa7& fit, double t) { return cp_over_r_slope(nasa7_range(fit, t), t); }
inline double h_over_rt(const chemkin::Nasa7& fit, double t) { return h_over_rt(nasa7_range(fit, t), t); }
inline double s_over_r(const chemkin::Nasa7& fit, double t) { return s_over_r(nasa7_range(fit, t), t); }
inline double g_over_rt(const chemkin::Nasa7& fit, double t) { return h_over_rt(fit, t) - s_over_r(fit, t); }

}  // namespace combustion::kinetics
