// Which rate coefficients depend on the state through a file's quantity,
// and how: the part of the exact Jacobian that the mass action alone
// leaves out (compiled.hpp, add_state_coupling).
//
// RO2 = y[a] + y[b] + ... gives rate_r = k_r(RO2) * (mass action), so
// d rate_r / d y[s] = dk_r/dRO2 * (mass action) * dRO2/dy[s] for each
// species s of the sum: a column per summed species in every row that r
// changes. The weights dRO2/dy[s] are worked out here once, exactly, for a
// quantity that is a constant combination of concentrations; dk_r/dRO2 at
// each Jacobian, by differentiating k_r's own expression.
#include <algorithm>

#include "mech/compiled.hpp"

namespace mech {

void Compiled::plan_state_coupling(const std::vector<bool>& file_state, std::vector<JacobianPosition>& places) {
  const auto file = mechanism_.quantities();
  // Per file quantity: its range in coupled_species_, empty when not coupled.
  std::vector<std::uint32_t> begin(file.size(), 0), end(file.size(), 0);
  for (std::size_t j = 0; j < file.size(); ++j) {
    if (!file_state[j] || !file[j].expression.affine_in_state()) continue;
    std::vector<std::size_t> summed(file[j].species.begin(), file[j].species.end());
    std::sort(summed.begin(), summed.end());
    summed.erase(std::unique(summed.begin(), summed.end()), summed.end());
    begin[j] = static_cast<std::uint32_t>(coupled_species_.size());
    for (const std::size_t s : summed) {
      const auto species = static_cast<std::uint32_t>(s);
      // Affine: the same slope at any state (here all zero).
      const double weight = file[j].expression.derivative(RateContext{}, {RateExpression::NONE, species});
      if (weight == 0.0) continue;
      coupled_species_.push_back(species);
      coupled_weight_.push_back(weight);
    }
    end[j] = static_cast<std::uint32_t>(coupled_species_.size());
  }
  std::vector<std::uint32_t> term(file.size(), 0);
  std::vector<bool> has_term(file.size(), false);
  for (const std::uint32_t r : state_dependent_) {
    const RateExpression& rate = mechanism_.reactions()[r].rate;
    for (std::size_t j = 0; j < file.size(); ++j) {
      const RateExpression::Moving moving{static_cast<std::uint32_t>(QUANTITY_COUNT + j), RateExpression::NONE};
      if (begin[j] == end[j] || !rate.reads_quantity(QUANTITY_COUNT + j) || !rate.differentiable(moving)) continue;
      if (!has_term[j]) {
        has_term[j] = true;
        term[j] = static_cast<std::uint32_t>(coupling_terms_.size());
        coupling_terms_.push_back({begin[j], end[j]});
      }
      couplings_.push_back({r, static_cast<std::uint32_t>(j), begin[j], end[j], term[j]});
      for (std::uint32_t c = change_begin_[r]; c < change_begin_[r + 1]; ++c)
        for (std::uint32_t q = begin[j]; q < end[j]; ++q) places.push_back({change_species_[c], coupled_species_[q]});
    }
  }
}

void Compiled::coupling_rows(double* rows) const {
  const std::size_t n = species_count();
  for (std::size_t t = 0; t < coupling_terms_.size(); ++t) {
    double* v = rows + t * n;
    for (std::size_t s = 0; s < n; ++s) v[s] = 0;
    for (std::uint32_t q = coupling_terms_[t].species_begin; q < coupling_terms_[t].species_end; ++q)
      v[coupled_species_[q]] += coupled_weight_[q];
  }
}

// The factors of add_state_coupling's terms, nu * (d * weight), split so:
// the same slope and mass action, the weight left to v.
void Compiled::coupling_columns(const RateContext& context, std::span<const std::uint32_t> evaluated,
                                std::span<const double> fixed, std::span<const double> y, double* columns,
                                std::span<const double> multipliers) const {
  const std::size_t n = species_count();
  for (std::size_t i = 0; i < coupling_terms_.size() * n; ++i) columns[i] = 0;
  const auto reactions = mechanism_.reactions();
  std::size_t e = 0;  // both lists are by reaction: walked together
  for (const Coupling& cp : couplings_) {
    while (e < evaluated.size() && evaluated[e] < cp.reaction) ++e;
    if (e == evaluated.size()) return;
    if (evaluated[e] != cp.reaction) continue;  // a coefficient given for the case: constant
    const std::size_t r = cp.reaction;
    double slope = reactions[r].rate.derivative(context, {static_cast<std::uint32_t>(QUANTITY_COUNT + cp.quantity),
                                                          RateExpression::NONE});
    if (!fixed.empty()) times_fixed(r, fixed, slope);
    if (!multipliers.empty()) slope *= multipliers[r];
    const double d = slope * mass_action(r, y);
    double* u = columns + std::size_t{cp.term} * n;
    for (std::uint32_t c = change_begin_[r]; c < change_begin_[r + 1]; ++c) u[change_species_[c]] += change_nu_[c] * d;
  }
}

}  // namespace mech
