/*
 * Blends two mole-fraction vectors by counting the oxygen atoms each one lacks or offers, scaling
 * the oxidizer so that the two balance at phi = 1, and normalising the sum.
 */
#include "combustion/reactor/equivalence_ratio.hpp"

#include <stdexcept>

namespace combustion::reactor {

namespace {

// Oxygen atoms a mixture lacks (> 0) or offers (< 0) to burn its own C and H.
double oxygen_needed(const chemkin::Mechanism& m, std::span<const double> x) {
  const auto c = m.find_element("C"), h = m.find_element("H"), o = m.find_element("O");
  double need = 0;
  for (std::size_t k = 0; k < x.size(); ++k)
    for (const auto& a : m.species[k].atoms) {
      if (c && a.element == *c) need += 2 * a.count * x[k];
      if (h && a.element == *h) need += 0.5 * a.count * x[k];
      if (o && a.element == *o) need -= a.count * x[k];
    }
  return need;
}

}  // namespace

std::vector<double> mix_at_equivalence_ratio(const chemkin::Mechanism& m, std::span<const double> fuel,
                                             std::span<const double> oxidizer, double phi) {
  // Written as a negated comparison so that a NaN fails it too.
  if (!(phi > 0) || phi > 1e300) throw std::invalid_argument("the equivalence ratio must be positive");
  const double offered = -oxygen_needed(m, oxidizer);
  if (!(offered > 0)) throw std::invalid_argument("the oxidizer offers no oxygen");
  const double needed = oxygen_needed(m, fuel);
  if (!(needed > 0)) throw std::invalid_argument("the fuel needs no oxygen");
  // CH4 needs 2 + 4/2 = 4 atoms and air of 0.21 O2 offers 0.42, so ratio is 9.52 at phi = 1 and
  // 19.05 at phi = 0.5.
  const double ratio = needed / offered / phi;
  std::vector<double> x(fuel.size());
  double total = 0;
  for (std::size_t k = 0; k < x.size(); ++k) total += x[k] = fuel[k] + ratio * oxidizer[k];
  for (double& v : x) v /= total;
  return x;
}

}  // namespace combustion::reactor
