/*
 * Evaluates one rate coefficient at a time from its fitted parameters, keeping no state between
 * calls. Falloff rates combine two Arrhenius limits with a blending factor, and PLOG sums
 * Arrhenius expressions at each tabulated pressure before interpolating. Chebyshev fits stand
 * apart and give log10 k directly.
 */
#include "combustion/kinetics/rate_forms.hpp"

#include <cmath>

namespace combustion::kinetics {

double arrhenius(const chemkin::Arrhenius& rate, double t) { return arrhenius(rate, t, std::log(t)); }

// T^b goes into the exponent as b ln T, so one exp does the work of a pow and an exp. log_t must
// be the natural logarithm of t.
double arrhenius(const chemkin::Arrhenius& rate, double t, double log_t) {
  if (rate.b == 0 && rate.ea_over_r == 0) return rate.a;
  return rate.a * std::exp(rate.b * log_t - rate.ea_over_r / t);
}

double troe_factor(const chemkin::Troe& troe, double t, double pr) {
  // A zero T*** or T* makes its term vanish (exp(-T/0) = 0), as the form means.
  double fcent = 0;
  if (troe.t3 != 0) fcent += (1 - troe.a) * std::exp(-t / troe.t3);
  if (troe.t1 != 0) fcent += troe.a * std::exp(-t / troe.t1);
  if (troe.has_t2) fcent += std::exp(-troe.t2 / t);
  const double log_fcent = std::log10(fcent);
  const double c = -0.4 - 0.67 * log_fcent;
  const double n = 0.75 - 1.27 * log_fcent;
  // At x = 0 the factor equals Fcent; away from it the exponent 1 / (1 + f^2) shrinks and F moves
  // toward 1.
  const double x = std::log10(pr) + c;
  const double f = x / (n - 0.14 * x);
  return std::pow(10.0, log_fcent / (1 + f * f));
}

double sri_factor(const chemkin::Sri& sri, double t, double pr) {
  const double log_pr = std::log10(pr);
  // x peaks at 1 for pr = 1 and is 0.5 at pr = 10 or 0.1, so the blend acts most strongly in the
  // middle of the falloff.
  const double x = 1 / (1 + log_pr * log_pr);
  double base = sri.a * std::exp(-sri.b / t);
  if (sri.c != 0) base += std::exp(-t / sri.c);
  double f = sri.d * std::pow(base, x);
  if (sri.e != 0) f *= std::pow(t, sri.e);
  return f;
}

double falloff_rate(const chemkin::Reaction& reaction, double t, double third_body) {
  return falloff_rate(reaction, t, third_body, arrhenius(reaction.rate, t), arrhenius(reaction.low, t));
}

double falloff_rate(const chemkin::Reaction& reaction, double t, double third_body, double k_inf, double k0) {
  const double pr = k0 * third_body / k_inf;
  // Without collisions there is no rate, whatever the blend (its log10 Pr is -inf).
  if (!(pr > 0)) return 0;
  double f = 1;
  if (reaction.blend == chemkin::Blend::troe) f = troe_factor(reaction.troe, t, pr);
  else if (reaction.blend == chemkin::Blend::sri) f = sri_factor(reaction.sri, t, pr);
  // Small pr gives about k0 [M], large pr about k_inf, each times F. With k_inf = 100, pr = 0.25
  // and F = 1 the rate is 20.
  return k_inf * (pr / (1 + pr)) * f;
}

namespace {

double at_pressure(const chemkin::PressureRate& entry, double t) {
  double k = 0;
  for (const auto& term : entry.terms) k += arrhenius(term, t);
  return k;
}

}  // namespace

double plog_rate(const std::vector<chemkin::PressureRate>& table, double t, double p) {
  if (p <= table.front().pressure) return at_pressure(table.front(), t);
  if (p >= table.back().pressure) return at_pressure(table.back(), t);
  // The table must be in ascending pressure. As p is below the last pressure, the search stops in
  // range, and <= steps past equal pressures, so hi lies strictly above lo.
  std::size_t i = 0;
  while (table[i + 1].pressure <= p) ++i;
  const auto& lo = table[i];
  const auto& hi = table[i + 1];
  const double ln_lo = std::log(at_pressure(lo, t)), ln_hi = std::log(at_pressure(hi, t));
  const double s = (std::log(p) - std::log(lo.pressure)) / (std::log(hi.pressure) - std::log(lo.pressure));
  // Linear in ln k too: at p = 10 between 1 and 100, s is 0.5, and rates of 1e3 and 1e5 give 1e4.
  return std::exp(ln_lo + (ln_hi - ln_lo) * s);
}

double chebyshev_rate(const chemkin::Chebyshev& fit, double t, double p) {
  // Maps 1/T so that t_min becomes -1 and t_max 1; pr does the same for log10 p. Neither is
  // clamped outside the fitted range.
  const double tr = (2 / t - 1 / fit.t_min - 1 / fit.t_max) / (1 / fit.t_max - 1 / fit.t_min);
  const double lp_min = std::log10(fit.p_min), lp_max = std::log10(fit.p_max);
  const double pr = (2 * std::log10(p) - lp_min - lp_max) / (lp_max - lp_min);
  double log_k = 0;
  double ti_prev = 1, ti = 1;  // phi_i(tr) by the recurrence phi_{i+1} = 2 x phi_i - phi_{i-1}
  for (int i = 0; i < fit.t_terms; ++i) {
    if (i == 1) ti = tr, ti_prev = 1;
    else if (i > 1) {
      const double next = 2 * tr * ti - ti_prev;
      ti_prev = ti, ti = next;
    }
    double pj_prev = 1, pj = 1, row = 0;
    for (int j = 0; j < fit.p_terms; ++j) {
      if (j == 1) pj = pr, pj_prev = 1;
      else if (j > 1) {
        const double next = 2 * pr * pj - pj_prev;
        pj_prev = pj, pj = next;
      }
      // Coefficients lie row by row, with the pressure index running fastest.
      row += fit.coefficients[static_cast<std::size_t>(i * fit.p_terms + j)] * pj;
    }
    log_k += row * ti;
  }
  return std::pow(10.0, log_k);
}

}  // namespace combustion::kinetics
