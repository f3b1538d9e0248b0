/*
 * Computes mixture properties as sums over species weighted by Y_k / W_k, the moles of species k
 * per kg of mixture. The NASA-7 fits return dimensionless values, so each sum is scaled once at
 * the end by R or R T. Every vector follows the mechanism's species order, including the one the
 * text parser fills.
 */
#include "combustion/reactor/ideal_gas.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "combustion/kinetics/kinetics.hpp"
#include "combustion/kinetics/nasa7.hpp"

namespace combustion::reactor {

using kinetics::gas_constant;

double mean_molar_mass(const chemkin::Mechanism& m, std::span<const double> y) {
  double inverse = 0;
  for (std::size_t k = 0; k < y.size(); ++k) inverse += y[k] / m.species[k].molar_mass;
  return 1 / inverse;
}

double density(const chemkin::Mechanism& m, double t, double p, std::span<const double> y) {
  return p * mean_molar_mass(m, y) / (gas_constant * t);
}

double enthalpy_mass(const chemkin::Mechanism& m, double t, std::span<const double> y) {
  double h = 0;
  for (std::size_t k = 0; k < y.size(); ++k) h += y[k] * kinetics::h_over_rt(m.species[k].thermo, t) / m.species[k].molar_mass;
  return h * gas_constant * t;
}

double internal_energy_mass(const chemkin::Mechanism& m, double t, std::span<const double> y) {
  // u = h - p / rho, and for an ideal gas p / rho is R T / W.
  return enthalpy_mass(m, t, y) - gas_constant * t / mean_molar_mass(m, y);
}

double cp_mass(const chemkin::Mechanism& m, double t, std::span<const double> y) {
  double cp = 0;
  for (std::size_t k = 0; k < y.size(); ++k) cp += y[k] * kinetics::cp_over_r(m.species[k].thermo, t) / m.species[k].molar_mass;
  return cp * gas_constant;
}

std::vector<double> mass_fractions(const chemkin::Mechanism& m, std::span<const double> x) {
  std::vector<double> y(x.size());
  double total = 0;
  // Dividing by this total means x need not sum to 1 on entry.
  for (std::size_t k = 0; k < x.size(); ++k) total += y[k] = x[k] * m.species[k].molar_mass;
  for (double& v : y) v /= total;
  return y;
}

std::vector<double> mole_fractions(const chemkin::Mechanism& m, std::span<const double> y) {
  std::vector<double> x(y.size());
  const double w = mean_molar_mass(m, y);
  for (std::size_t k = 0; k < y.size(); ++k) x[k] = y[k] * w / m.species[k].molar_mass;
  return x;
}

std::vector<double> element_moles(const chemkin::Mechanism& m, std::span<const double> y) {
  std::vector<double> moles(m.elements.size());
  for (std::size_t k = 0; k < y.size(); ++k)
    for (const auto& a : m.species[k].atoms) moles[a.element] += a.count * y[k] / m.species[k].molar_mass;
  return moles;
}

std::vector<double> parse_mole_fractions(const chemkin::Mechanism& m, std::string_view text) {
  std::vector<double> x(m.species.size());
  double total = 0;
  std::size_t start = 0;
  // The <= gives an empty text or a trailing comma one more pass, whose empty item goes to the
  // species lookup instead of being skipped.
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    std::string item(text.substr(start, end - start));
    const auto first = item.find_first_not_of(" \t"), last = item.find_last_not_of(" \t");
    item = first == std::string::npos ? "" : item.substr(first, last - first + 1);
    // A species on its own counts 1: "--fuel CH4".
    const auto colon = item.rfind(':');
    // Splitting at the last colon leaves earlier colons in the name.
    std::string name = item.substr(0, colon), amount = colon == std::string::npos ? "1" : item.substr(colon + 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    const auto k = m.find_species(name);
    if (!k) throw std::invalid_argument("unknown species '" + name + "'");
    char* stop = nullptr;
    const double value = std::strtod(amount.c_str(), &stop);
    // An empty amount ("CH4:") needs its own test, because strtod then stops on the terminator
    // just as after a complete number. The stop test rejects trailing text such as "1x", and the
    // negated comparison rejects NaN.
    if (amount.empty() || *stop != '\0' || !(value >= 0) || value > 1e300)
      throw std::invalid_argument("'" + amount + "' is not an amount >= 0 for " + name);
    // A repeated species adds up: "CH4:1, CH4:1" counts 2.
    x[*k] += value;
    total += value;
    start = end + 1;
  }
  // Amounts of zero pass the check above, so "CH4:0" alone gets here and would divide by zero
  // below.
  if (!(total > 0)) throw std::invalid_argument("the mixture has no species");
  for (double& v : x) v /= total;
  return x;
}

}  // namespace combustion::reactor
