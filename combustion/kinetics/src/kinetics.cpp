/*
 * Turns temperature and concentrations into the molar production rate of each species. The
 * constructor flattens the mechanism's reactions into index ranges, and later calls walk these.
 * Control then runs down a chain: production_rates calls rates_of_progress, which calls
 * rate_coefficients, which first has temperature_terms refresh what depends on temperature alone.
 * Those terms stay cached until the temperature changes, so a step that changes just the
 * composition skips them. The calls share member buffers such as kf_, kr_ and q_, so two threads
 * must not run them on one object at once.
 */
#include "combustion/kinetics/kinetics.hpp"
#include "concentration_power.hpp"

#include <cmath>

#include "combustion/kinetics/nasa7.hpp"
#include "combustion/kinetics/rate_forms.hpp"

namespace combustion::kinetics {

using chemkin::RateForm;

// The buffers take their sizes from mechanism_, not from the moved-from parameter, so mechanism_
// has to be declared before them in the class.
Kinetics::Kinetics(chemkin::Mechanism mechanism)
    : mechanism_(std::move(mechanism)),
      g_rt_(mechanism_.species.size()),
      exp_g_rt_(mechanism_.species.size()),
      k_t_(mechanism_.reactions.size()),
      k0_t_(mechanism_.reactions.size()),
      reverse_t_(mechanism_.reactions.size()),
      kf_(mechanism_.reactions.size()),
      kr_(mechanism_.reactions.size()),
      q_(mechanism_.reactions.size()),
      h_rt_(mechanism_.species.size()),
      every_column_(mechanism_.species.size()) {
  // With a leading 0, reaction i owns the entries from begin[i] up to begin[i + 1], and a reaction
  // that adds no terms gets an empty range.
  for (auto* terms : {&reactants_, &products_, &forward_orders_, &efficiencies_}) terms->begin.push_back(0);
  for (const auto& r : mechanism_.reactions) {
    reactants_.add(r.reactants);
    products_.add(r.products);
    // FORD replaces the orders of the species it names, the others keep theirs.
    std::vector<chemkin::Term> orders;
    for (const auto& term : r.reactants) {
      bool replaced = false;
      for (const auto& o : r.orders) replaced = replaced || o.species == term.species;
      if (!replaced) orders.push_back(term);
    }
    // Orders of species that are not reactants come in here too. For A + B with order 0.5 given
    // for A, the list becomes B to the 1, A to the 0.5.
    orders.insert(orders.end(), r.orders.begin(), r.orders.end());
    forward_orders_.add(orders);
    std::vector<chemkin::Term> efficiencies;
    // Stored as the excess over 1, because the total concentration already counts each species
    // once: an efficiency of 6 is kept as 5, and one of 0 as -1, which takes the species out of
    // the sum.
    for (const auto& e : r.efficiencies) efficiencies.push_back({e.species, e.value - 1});
    efficiencies_.add(efficiencies);
    form_.push_back(r.form);
    reversible_.push_back(r.reversible);
    explicit_reverse_.push_back(r.reverse.has_value());
    // Change in moles, products minus reactants: -1 for A + B = C. It sets the power of the
    // standard concentration in Kc.
    double dn = 0;
    for (const auto& t : r.products) dn += t.coefficient;
    for (const auto& t : r.reactants) dn -= t.coefficient;
    delta_n_.push_back(dn);
    bool small_whole = true;
    for (const auto* side : {&r.reactants, &r.products})
      for (const auto& t : *side) small_whole = small_whole && (t.coefficient == 1 || t.coefficient == 2 || t.coefficient == 3);
    small_whole_.push_back(small_whole);
  }
}

void Kinetics::Terms::add(const std::vector<chemkin::Term>& terms) {
  for (const auto& t : terms) {
    species.push_back(static_cast<std::uint32_t>(t.species));
    coefficient.push_back(t.coefficient);
  }
  begin.push_back(static_cast<std::uint32_t>(species.size()));
}

// Reads g_rt_, so it holds for the temperature that temperature_terms last filled in.
double Kinetics::delta_g_over_rt(std::size_t r) const {
  const auto& reaction = mechanism_.reactions[r];
  double dg = 0;
  for (const auto& t : reaction.products) dg += t.coefficient * g_rt_[t.species];
  for (const auto& t : reaction.reactants) dg -= t.coefficient * g_rt_[t.species];
  return dg;
}

// Kc in concentration units, exp(-dG/RT) (p0/RT)^dn. It is worked out afresh from the fits at t
// and neither reads nor changes the cached terms.
double Kinetics::equilibrium_constant(std::size_t r, double t) const {
  const auto& reaction = mechanism_.reactions[r];
  double dg = 0;
  for (const auto& term : reaction.products) dg += term.coefficient * g_over_rt(mechanism_.species[term.species].thermo, t);
  for (const auto& term : reaction.reactants) dg -= term.coefficient * g_over_rt(mechanism_.species[term.species].thermo, t);
  return std::exp(-dg) * std::pow(standard_pressure / (gas_constant * t), delta_n_[r]);
}

double Kinetics::equilibrium_constant_slope(std::size_t r, double t) const {
  // d(g/RT)/dT = -h/(R T^2), and (p0/RT)^dn gives -dn/T.
  const auto& reaction = mechanism_.reactions[r];
  // The sum is of h/(RT), so dividing by t at the end gives the slope of ln Kc, not of Kc itself.
  double dh = 0;
  for (const auto& term : reaction.products) dh += term.coefficient * h_over_rt(mechanism_.species[term.species].thermo, t);
  for (const auto& term : reaction.reactants) dh -= term.coefficient * h_over_rt(mechanism_.species[term.species].thermo, t);
  return (dh - delta_n_[r]) / t;
}

// A named collider stands alone as [M]. Otherwise [M] is the total plus the excess efficiencies;
// total must be the sum of c.
double Kinetics::third_body(std::size_t r, std::span<const double> c, double total) const {
  if (const auto& collider = mechanism_.reactions[r].collider) return c[*collider];
  double m = total;
  for (std::uint32_t j = efficiencies_.begin[r]; j < efficiencies_.begin[r + 1]; ++j)
    m += efficiencies_.coefficient[j] * c[efficiencies_.species[j]];
  return m;
}

void Kinetics::temperature_terms(double t) {
  // An exact comparison: the smallest change in t recomputes everything below. cached_t_ is set
  // after the loops, when all the terms belong to t.
  if (t == cached_t_) return;
  // exp(dG/RT) of a reaction is the product of its species' exp(g/RT) to
  // their coefficients: one exponential per species instead of one per
  // reaction. Where that product leaves the normal range (far below 300 K)
  // or a coefficient is not 1, 2 or 3, the reaction's own exponential.
  for (std::size_t k = 0; k < g_rt_.size(); ++k) {
    g_rt_[k] = g_over_rt(mechanism_.species[k].thermo, t);
    exp_g_rt_[k] = std::exp(g_rt_[k]);
  }
  const double c0 = standard_pressure / (gas_constant * t);
  const double log_t = std::log(t);
  for (std::size_t i = 0; i < mechanism_.reactions.size(); ++i) {
    const auto& r = mechanism_.reactions[i];
    if (r.form == RateForm::elementary || r.form == RateForm::three_body || r.form == RateForm::falloff)
      k_t_[i] = arrhenius(r.rate, t, log_t);
    if (r.form == RateForm::falloff) k0_t_[i] = arrhenius(r.low, t, log_t);
    // reverse_t_ holds one of two things: the reverse coefficient itself where an explicit
    // expression is given, or 1/Kc, which rate_coefficients multiplies by kf.
    if (r.reverse) reverse_t_[i] = arrhenius(*r.reverse, t, log_t);
    else if (r.reversible) {
      const double dn = delta_n_[i];
      // Integer changes in moles, the usual case, without a pow.
      const double c0_dn = dn == 0 ? 1 : dn == 1 ? c0 : dn == -1 ? 1 / c0 : std::pow(c0, dn);
      double quotient = 0;  // exp(dG/RT)
      if (small_whole_[i]) {
        double up = 1, down = 1;
        for (std::uint32_t j = products_.begin[i]; j < products_.begin[i + 1]; ++j)
          up *= detail::concentration_power(exp_g_rt_[products_.species[j]], products_.coefficient[j]);
        for (std::uint32_t j = reactants_.begin[i]; j < reactants_.begin[i + 1]; ++j)
          down *= detail::concentration_power(exp_g_rt_[reactants_.species[j]], reactants_.coefficient[j]);
        quotient = up / down;
      }
      // Catches zero, subnormal, infinite and NaN quotients, such as inf/inf when both products
      // overflow. The initial 0 also sends reactions with other coefficients here.
      if (!std::isnormal(quotient)) quotient = std::exp(delta_g_over_rt(i));
      reverse_t_[i] = quotient / c0_dn;
    }
  }
  cached_t_ = t;
}

void Kinetics::rate_coefficients(double t, std::span<const double> c, std::span<double> forward,
                                 std::span<double> reverse) {
  temperature_terms(t);
  double total = 0;
  for (double ck : c) total += ck;
  const double p = gas_constant * t * total;
  for (std::size_t i = 0; i < form_.size(); ++i) {
    // m leaves 1 just for the three-body form, so that an explicit reverse rate there is
    // multiplied by the same [M] as the forward one.
    double kf = 0, m = 1;
    switch (form_[i]) {
      case RateForm::elementary: kf = k_t_[i]; break;
      case RateForm::three_body:
        m = third_body(i, c, total);
        kf = k_t_[i] * m;
        break;
      case RateForm::falloff:
        kf = falloff_rate(mechanism_.reactions[i], t, third_body(i, c, total), k_t_[i], k0_t_[i]);
        break;
      case RateForm::plog: kf = plog_rate(mechanism_.reactions[i].plog, t, p); break;
      case RateForm::chebyshev: kf = chebyshev_rate(mechanism_.reactions[i].chebyshev, t, p); break;
    }
    forward[i] = kf;
    // The 0 must be written, since the buffer still holds the previous call's values. In the last
    // case kf already contains any [M] or falloff factor, so the reverse rate inherits it.
    if (!reversible_[i]) reverse[i] = 0;
    else if (explicit_reverse_[i]) reverse[i] = reverse_t_[i] * m;
    else reverse[i] = kf * reverse_t_[i];
  }
}

// Net rate, forward minus reverse. The forward product uses the FORD orders, the reverse one the
// products' stoichiometric coefficients.
void Kinetics::rates_of_progress(double t, std::span<const double> c, std::span<double> progress) {
  rate_coefficients(t, c, kf_, kr_);
  for (std::size_t i = 0; i < form_.size(); ++i) {
    double f = kf_[i];
    for (std::uint32_t j = forward_orders_.begin[i]; j < forward_orders_.begin[i + 1]; ++j)
      f *= detail::concentration_power(c[forward_orders_.species[j]], forward_orders_.coefficient[j]);
    double b = kr_[i];
    if (b != 0)
      for (std::uint32_t j = products_.begin[i]; j < products_.begin[i + 1]; ++j)
        b *= detail::concentration_power(c[products_.species[j]], products_.coefficient[j]);
    progress[i] = f - b;
  }
}

void Kinetics::production_rates(double t, std::span<const double> c, std::span<double> wdot) {
  rates_of_progress(t, c, q_);
  // Cleared first because reactions accumulate into it. For 2A = B at q = 3, A receives -6 and B
  // +3; a species on both sides gets both contributions.
  for (double& w : wdot) w = 0;
  for (std::size_t i = 0; i < form_.size(); ++i) {
    const double q = q_[i];
    for (std::uint32_t j = reactants_.begin[i]; j < reactants_.begin[i + 1]; ++j)
      wdot[reactants_.species[j]] -= reactants_.coefficient[j] * q;
    for (std::uint32_t j = products_.begin[i]; j < products_.begin[i + 1]; ++j)
      wdot[products_.species[j]] += products_.coefficient[j] * q;
  }
}

}  // namespace combustion::kinetics
