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
  for (const std::uint32_t r : state_dependent_) {
    const RateExpression& rate = mechanism_.reactions()[r].rate;
    for (std::size_t j = 0; j < file.size(); ++j) {
      const RateExpression::Moving moving{static_cast<std::uint32_t>(QUANTITY_COUNT + j), RateExpression::NONE};
      if (begin[j] == end[j] || !rate.reads_quantity(QUANTITY_COUNT + j) || !rate.differentiable(moving)) continue;
      couplings_.push_back({r, static_cast<std::uint32_t>(j), begin[j], end[j]});
      for (std::uint32_t c = change_begin_[r]; c < change_begin_[r + 1]; ++c)
        for (std::uint32_t q = begin[j]; q < end[j]; ++q) places.push_back({change_species_[c], coupled_species_[q]});
    }
  }
}

}  // namespace mech
