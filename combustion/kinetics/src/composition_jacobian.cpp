#include <cmath>

#include "combustion/kinetics/kinetics.hpp"
#include "concentration_power.hpp"
#include "combustion/kinetics/rate_forms.hpp"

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

void Kinetics::composition_jacobian(double t, std::span<const double> c, std::span<double> wdot, std::span<double> d) {
  rate_coefficients(t, c, kf_, kr_);
  const std::size_t n = species();
  for (double& v : d) v = 0;
  for (double& w : wdot) w = 0;
  double total = 0;
  for (double ck : c) total += ck;
  for (std::size_t i = 0; i < form_.size(); ++i) {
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
    // Through the third body: dq/d[M] times d[M]/dC_l (the efficiency of l).
    if (form_[i] != chemkin::RateForm::three_body && form_[i] != chemkin::RateForm::falloff) continue;
    const double m = third_body(i, c, total);
    double dq_dm = 0;
    if (form_[i] == chemkin::RateForm::three_body) {
      if (m != 0) dq_dm = q / m;  // both coefficients are proportional to [M]
    } else if (m > 0) {
      const double step = 1e-7 * m;
      const double kf_up = falloff_rate(mechanism_.reactions[i], t, m + step, k_t_[i], k0_t_[i]);
      const double dkf = (kf_up - kf_[i]) / step;
      // The reverse coefficient is kf / Kc: it follows kf's change.
      dq_dm = dkf * forward_product - (kf_[i] != 0 ? dkf * kr_[i] / kf_[i] : 0) * reverse_product;
    }
    if (dq_dm == 0) continue;
    if (const auto& collider = mechanism_.reactions[i].collider) {
      add_column(*collider, dq_dm);
      continue;
    }
    for (std::size_t l = 0; l < n; ++l) add_column(l, dq_dm);
    for (auto j = efficiencies_.begin[i]; j < efficiencies_.begin[i + 1]; ++j)
      add_column(efficiencies_.species[j], dq_dm * efficiencies_.coefficient[j]);
  }
}

}  // namespace combustion::kinetics
