#include <cmath>

#include "combustion/kinetics/kinetics.hpp"
#include "concentration_power.hpp"
#include "combustion/kinetics/nasa7.hpp"
#include "combustion/kinetics/rate_forms.hpp"
#include "combustion/kinetics/rate_slopes.hpp"

namespace combustion::kinetics {

namespace {

// d/dC_l of prod_m C_m^a_m, for the term l of [first, last).
double power_derivative(const std::uint32_t* species, const double* order, std::uint32_t first, std::uint32_t last,
                        std::uint32_t l, std::span<const double> c) {
  double product = 1;
  for (std::uint32_t j = first; j < last; ++j) {
    const double cj = c[species[j]];
    if (j == l) {
      const double a = order[j];
      product *= a == 1 ? 1.0 : a == 2 ? 2 * cj : a * std::pow(cj, a - 1);
    } else {
      product *= detail::concentration_power(cj, order[j]);
    }
  }
  return product;
}

}  // namespace

void Kinetics::composition_jacobian(double t, std::span<const double> c, std::span<double> wdot, std::span<double> d,
                                    std::span<double> wdot_t) {
  rate_coefficients(t, c, kf_, kr_);
  const std::size_t n = species();
  const bool with_t = !wdot_t.empty();
  for (double& v : d) v = 0;
  for (double& w : wdot) w = 0;
  for (double& w : wdot_t) w = 0;
  for (double& v : every_column_) v = 0;
  double total = 0;
  for (double ck : c) total += ck;
  if (with_t)
    for (std::size_t k = 0; k < n; ++k) h_rt_[k] = h_over_rt(mechanism_.species[k].thermo, t);
  const double p = gas_constant * t * total;
  // d ln Kc / dT from the enthalpies above, as equilibrium_constant_slope has it.
  auto equilibrium_slope = [&](std::size_t i) {
    double dh = 0;
    for (auto j = products_.begin[i]; j < products_.begin[i + 1]; ++j) dh += products_.coefficient[j] * h_rt_[products_.species[j]];
    for (auto j = reactants_.begin[i]; j < reactants_.begin[i + 1]; ++j) dh -= reactants_.coefficient[j] * h_rt_[reactants_.species[j]];
    return (dh - delta_n_[i]) / t;
  };
  for (std::size_t i = 0; i < form_.size(); ++i) {
    const auto& reaction = mechanism_.reactions[i];
    const auto fb = forward_orders_.begin[i], fe = forward_orders_.begin[i + 1];
    const auto pb = products_.begin[i], pe = products_.begin[i + 1];
    const auto rb = reactants_.begin[i], re = reactants_.begin[i + 1];
    double forward_product = 1, reverse_product = 1;
    for (auto j = fb; j < fe; ++j) forward_product *= detail::concentration_power(c[forward_orders_.species[j]], forward_orders_.coefficient[j]);
    for (auto j = pb; j < pe; ++j) reverse_product *= detail::concentration_power(c[products_.species[j]], products_.coefficient[j]);
    const double q = kf_[i] * forward_product - kr_[i] * reverse_product;
    // Adds g to column l of every row this reaction changes.
    auto add_column = [&](std::size_t l, double g) {
      for (auto j = rb; j < re; ++j) d[reactants_.species[j] * n + l] -= reactants_.coefficient[j] * g;
      for (auto j = pb; j < pe; ++j) d[products_.species[j] * n + l] += products_.coefficient[j] * g;
    };
    for (auto j = rb; j < re; ++j) wdot[reactants_.species[j]] -= reactants_.coefficient[j] * q;
    for (auto j = pb; j < pe; ++j) wdot[products_.species[j]] += products_.coefficient[j] * q;
    for (auto j = fb; j < fe; ++j)
      add_column(forward_orders_.species[j],
                 kf_[i] * power_derivative(forward_orders_.species.data(), forward_orders_.coefficient.data(), fb, fe, j, c));
    if (kr_[i] != 0)
      for (auto j = pb; j < pe; ++j)
        add_column(products_.species[j],
                   -kr_[i] * power_derivative(products_.species.data(), products_.coefficient.data(), pb, pe, j, c));

    const bool third = form_[i] == chemkin::RateForm::three_body || form_[i] == chemkin::RateForm::falloff;
    const double m = third ? third_body(i, c, total) : 1;
    // d ln kf / d ln [M] and d ln kf / dT at fixed C.
    double kf_log_m = 0, kf_slope = 0;
    switch (form_[i]) {
      case chemkin::RateForm::elementary: kf_slope = arrhenius_slope(reaction.rate, t); break;
      case chemkin::RateForm::three_body:
        kf_log_m = 1;
        kf_slope = arrhenius_slope(reaction.rate, t);
        break;
      case chemkin::RateForm::falloff: {
        const auto slopes = falloff_slopes(reaction, t, m, k_t_[i], k0_t_[i]);
        kf_log_m = slopes.log_m, kf_slope = slopes.t;
        break;
      }
      case chemkin::RateForm::plog: kf_slope = plog_slope(reaction.plog, t, p); break;
      case chemkin::RateForm::chebyshev: kf_slope = chebyshev_slope(reaction.chebyshev, t, p); break;
    }
    if (with_t) {
      // An explicit reverse rate is its own Arrhenius expression (times [M]
      // with a third body); otherwise kr = kf / Kc.
      const double kr_slope = !reversible_[i] ? 0
                              : explicit_reverse_[i] ? arrhenius_slope(*reaction.reverse, t)
                                                     : kf_slope - equilibrium_slope(i);
      const double dq_dt = kf_[i] * kf_slope * forward_product - kr_[i] * kr_slope * reverse_product;
      for (auto j = rb; j < re; ++j) wdot_t[reactants_.species[j]] -= reactants_.coefficient[j] * dq_dt;
      for (auto j = pb; j < pe; ++j) wdot_t[products_.species[j]] += products_.coefficient[j] * dq_dt;
    }
    // Through the third body: dq/d[M] times d[M]/dC_l (the efficiency of l).
    if (!third || m == 0) continue;
    double dq_dm = 0;
    if (form_[i] == chemkin::RateForm::three_body) {
      dq_dm = q / m;  // both coefficients are proportional to [M]
    } else {
      // The reverse coefficient is kf / Kc: it follows kf's change.
      dq_dm = q * kf_log_m / m;
    }
    if (dq_dm == 0) continue;
    if (const auto& collider = reaction.collider) {
      add_column(*collider, dq_dm);
      continue;
    }
    // Every species collides with efficiency 1 unless named: that part is
    // the same in every column, gathered per row and spread once below.
    for (auto j = rb; j < re; ++j) every_column_[reactants_.species[j]] -= reactants_.coefficient[j] * dq_dm;
    for (auto j = pb; j < pe; ++j) every_column_[products_.species[j]] += products_.coefficient[j] * dq_dm;
    for (auto j = efficiencies_.begin[i]; j < efficiencies_.begin[i + 1]; ++j)
      add_column(efficiencies_.species[j], dq_dm * efficiencies_.coefficient[j]);
  }
  for (std::size_t k = 0; k < n; ++k)
    if (every_column_[k] != 0)
      for (std::size_t l = 0; l < n; ++l) d[k * n + l] += every_column_[k];
}

}  // namespace combustion::kinetics
