#include "mass_balance.hpp"

#include <cmath>

#include "number_text.hpp"

namespace mech::detail {

namespace {

// Atoms of a side weighted by coefficients: sum of coefficient * count, and
// of their magnitudes (the scale a rounding residue is judged against).
void add_side(const SpeciesTable& species, const std::vector<Term>& side, double sign, const std::string& atom,
              double& net, double& scale) {
  for (const Term& t : side) {
    const SpeciesEntry& e = species.entries()[t.species];
    if (e.ignore) continue;
    for (const AtomCount& a : e.composition)
      if (a.atom == atom) {
        net += sign * t.coefficient * a.count;
        scale += std::fabs(t.coefficient * a.count);
      }
  }
}

bool in_some_composition(const SpeciesTable& species, const std::string& atom) {
  for (const SpeciesEntry& e : species.entries())
    for (const AtomCount& a : e.composition)
      if (a.atom == atom) return true;
  return false;
}

}  // namespace

void check_mass_balance(const Syntax& syntax, const SpeciesTable& species, const std::vector<Reaction>& reactions,
                        const std::map<std::string, int>& atoms, Findings& findings) {
  std::vector<std::string> checked;
  if (syntax.check_all)
    for (const auto& [atom, line] : atoms) checked.push_back(atom);
  for (const ListedName& a : syntax.checked_atoms) {
    // An atom #CHECK names must be one there is: declared in #ATOMS (when
    // the file declares them), or in some species' composition.
    if (!atoms.empty() && !atoms.count(a.name)) {
      findings.error(a.at, "'" + a.name + "' is not an atom declared in #ATOMS");
      continue;
    }
    if (atoms.empty() && !in_some_composition(species, a.name))
      findings.warning(a.at, "'" + a.name + "' is in no species' composition: #CHECK has nothing of it to check");
    checked.push_back(a.name);
  }
  if (checked.empty()) return;
  std::size_t r = 0;
  for (const ReactionStatement& statement : syntax.reactions) {
    if (!statement.complete) continue;
    const Reaction& reaction = reactions[r++];
    std::string differences;
    for (const std::string& atom : checked) {
      double net = 0, scale = 0;
      add_side(species, reaction.products, 1.0, atom, net, scale);
      add_side(species, reaction.reactants, -1.0, atom, net, scale);
      // Fractional yields (0.61 HO2) add up with a rounding residue.
      if (std::fabs(net) > 1e-9 * std::fmax(1.0, scale))
        differences += (differences.empty() ? "" : ", ") + atom + " " + (net > 0 ? "+" : "") + number_text(net);
    }
    if (!differences.empty())
      findings.warning(statement.at, "reaction does not balance (products - reactants): " + differences);
  }
}

}  // namespace mech::detail
