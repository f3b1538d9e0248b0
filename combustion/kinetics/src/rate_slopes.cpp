#include "combustion/kinetics/rate_slopes.hpp"

#include <cmath>
#include <numbers>

#include "combustion/kinetics/rate_forms.hpp"

namespace combustion::kinetics {

BlendSlopes troe_slopes(const chemkin::Troe& troe, double t, double pr) {
  // Fcent and its derivative in T, term by term as troe_factor sums them.
  double fcent = 0, dfcent = 0;
  if (troe.t3 != 0) {
    const double e = std::exp(-t / troe.t3);
    fcent += (1 - troe.a) * e, dfcent -= (1 - troe.a) * e / troe.t3;
  }
  if (troe.t1 != 0) {
    const double e = std::exp(-t / troe.t1);
    fcent += troe.a * e, dfcent -= troe.a * e / troe.t1;
  }
  if (troe.has_t2) {
    const double e = std::exp(-troe.t2 / t);
    fcent += e, dfcent += e * troe.t2 / (t * t);
  }
  // log10 F = L / (1 + f^2), f = x / (n - 0.14 x), x = log10 Pr + c, with
  // c = -0.4 - 0.67 L and n = 0.75 - 1.27 L linear in L = log10 Fcent.
  const double l = std::log10(fcent);
  const double c = -0.4 - 0.67 * l, n = 0.75 - 1.27 * l;
  const double x = std::log10(pr) + c;
  const double den = n - 0.14 * x;
  const double f = x / den, blend = 1 / (1 + f * f);
  const double dlogf_df = -2 * l * f * blend * blend;
  const double df_dx = n / (den * den);                    // at fixed n
  const double df_dl = (1.27 * x - 0.67 * n) / (den * den);  // through c and n
  const double dlogf_dl = blend + dlogf_df * df_dl;
  // ln F = ln 10 log10 F and dL/dT = dFcent/dT / (Fcent ln 10): the ln 10s cancel.
  return {dlogf_df * df_dx, dlogf_dl * dfcent / fcent};
}

BlendSlopes sri_slopes(const chemkin::Sri& sri, double t, double pr) {
  // ln F = ln d + X ln base + e ln T, X = 1 / (1 + (log10 Pr)^2).
  const double lp = std::log10(pr);
  const double x = 1 / (1 + lp * lp);
  const double arrhenius_part = sri.a * std::exp(-sri.b / t);
  double base = arrhenius_part, dbase = arrhenius_part * sri.b / (t * t);
  if (sri.c != 0) {
    const double e = std::exp(-t / sri.c);
    base += e, dbase -= e / sri.c;
  }
  return {std::log(base) * (-2 * lp * x * x) / std::numbers::ln10, x * dbase / base + sri.e / t};
}

FalloffSlopes falloff_slopes(const chemkin::Reaction& reaction, double t, double third_body, double k_inf,
                             double k0) {
  const double pr = k0 * third_body / k_inf;
  if (!(pr > 0)) return {};
  BlendSlopes blend;
  if (reaction.blend == chemkin::Blend::troe) blend = troe_slopes(reaction.troe, t, pr);
  else if (reaction.blend == chemkin::Blend::sri) blend = sri_slopes(reaction.sri, t, pr);
  // ln k = ln k_inf + ln Pr - ln(1 + Pr) + ln F(T, Pr), ln Pr = ln k0 + ln [M] - ln k_inf.
  const double d_log_pr = 1 / (1 + pr) + blend.log_pr;
  const double s_inf = arrhenius_slope(reaction.rate, t), s_0 = arrhenius_slope(reaction.low, t);
  return {d_log_pr, s_inf + (s_0 - s_inf) * d_log_pr + blend.t};
}

namespace {

// k and dk/dT of one pressure's summed expressions.
void at_pressure(const chemkin::PressureRate& entry, double t, double& k, double& dk) {
  k = 0, dk = 0;
  for (const auto& term : entry.terms) {
    const double v = arrhenius(term, t);
    k += v, dk += v * arrhenius_slope(term, t);
  }
}

double pressure_slope(const chemkin::PressureRate& entry, double t) {
  double k, dk;
  at_pressure(entry, t, k, dk);
  return dk / k;
}

}  // namespace

double plog_slope(const std::vector<chemkin::PressureRate>& table, double t, double p) {
  if (p <= table.front().pressure) return pressure_slope(table.front(), t);
  if (p >= table.back().pressure) return pressure_slope(table.back(), t);
  std::size_t i = 0;
  while (table[i + 1].pressure <= p) ++i;
  const auto& lo = table[i];
  const auto& hi = table[i + 1];
  // ln k = ln k_lo + (ln k_hi - ln k_lo) s, s fixed by the pressure alone.
  const double s = (std::log(p) - std::log(lo.pressure)) / (std::log(hi.pressure) - std::log(lo.pressure));
  const double s_lo = pressure_slope(lo, t), s_hi = pressure_slope(hi, t);
  return s_lo + (s_hi - s_lo) * s;
}

double chebyshev_slope(const chemkin::Chebyshev& fit, double t, double p) {
  const double span = 1 / fit.t_max - 1 / fit.t_min;
  const double tr = (2 / t - 1 / fit.t_min - 1 / fit.t_max) / span;
  const double dtr_dt = -2 / (t * t * span);
  const double lp_min = std::log10(fit.p_min), lp_max = std::log10(fit.p_max);
  const double pr = (2 * std::log10(p) - lp_min - lp_max) / (lp_max - lp_min);
  // phi_i'(x) by differentiating the recurrence phi_{i+1} = 2 x phi_i - phi_{i-1}:
  // phi_{i+1}' = 2 phi_i + 2 x phi_i' - phi_{i-1}'.
  double slope = 0;
  double ti_prev = 1, ti = 1, di_prev = 0, di = 0;
  for (int i = 0; i < fit.t_terms; ++i) {
    if (i == 1) ti = tr, ti_prev = 1, di = 1, di_prev = 0;
    else if (i > 1) {
      const double next = 2 * tr * ti - ti_prev, dnext = 2 * ti + 2 * tr * di - di_prev;
      ti_prev = ti, ti = next, di_prev = di, di = dnext;
    }
    if (i == 0) continue;
    double pj_prev = 1, pj = 1, row = 0;
    for (int j = 0; j < fit.p_terms; ++j) {
      if (j == 1) pj = pr, pj_prev = 1;
      else if (j > 1) {
        const double next = 2 * pr * pj - pj_prev;
        pj_prev = pj, pj = next;
      }
      row += fit.coefficients[static_cast<std::size_t>(i * fit.p_terms + j)] * pj;
    }
    slope += row * di;
  }
  return std::numbers::ln10 * slope * dtr_dt;
}

}  // namespace combustion::kinetics
