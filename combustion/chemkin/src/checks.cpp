#include "checks.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "lines.hpp"

namespace combustion::chemkin::detail {

void check_balance(const Mechanism& mechanism) {
  std::vector<double> net(mechanism.elements.size());
  for (const Reaction& r : mechanism.reactions) {
    std::fill(net.begin(), net.end(), 0.0);
    std::vector<double> scale(net.size(), 0.0);
    auto add = [&](const std::vector<Term>& terms, double sign) {
      for (const Term& t : terms)
        for (const Atoms& a : mechanism.species[t.species].atoms) {
          net[a.element] += sign * t.coefficient * a.count;
          scale[a.element] += t.coefficient * a.count;
        }
    };
    add(r.reactants, 1);
    add(r.products, -1);
    for (std::size_t e = 0; e < net.size(); ++e)
      if (std::abs(net[e]) > 1e-9 * scale[e]) {
        std::ostringstream message;
        message << "the reaction does not balance: " << (scale[e] + net[e]) / 2 << " " << mechanism.elements[e].name
                << " on the left, " << (scale[e] - net[e]) / 2 << " on the right";
        fail(r.place.file, r.place.line, r.place.column, message.str());
      }
  }
}

namespace {

// The reaction's species and coefficients, sorted, then its third body: two
// reactions with the same key are the same process.
using Key = std::vector<double>;

Key side_key(std::vector<Term> terms) {
  std::sort(terms.begin(), terms.end(), [](const Term& a, const Term& b) { return a.species < b.species; });
  Key key;
  for (const Term& t : terms) key.push_back(static_cast<double>(t.species)), key.push_back(t.coefficient);
  key.push_back(-1);
  return key;
}

Key reaction_key(const Reaction& r, bool reversed) {
  Key key = side_key(reversed ? r.products : r.reactants);
  const Key other = side_key(reversed ? r.reactants : r.products);
  key.insert(key.end(), other.begin(), other.end());
  const bool third_body = r.form == RateForm::three_body || r.form == RateForm::falloff;
  key.push_back(third_body ? 1 : 0);
  key.push_back(r.collider ? static_cast<double>(*r.collider) : -1);
  return key;
}

}  // namespace

void check_duplicates(const Mechanism& mechanism) {
  std::map<Key, std::vector<std::size_t>> seen;
  for (std::size_t k = 0; k < mechanism.reactions.size(); ++k) {
    const Reaction& r = mechanism.reactions[k];
    auto check = [&](const Key& key) {
      const auto found = seen.find(key);
      if (found == seen.end()) return;
      for (std::size_t j : found->second) {
        const Reaction& other = mechanism.reactions[j];
        if (!(r.duplicate && other.duplicate))
          fail(r.place.file, r.place.line, r.place.column,
               "the reaction repeats that of line " + std::to_string(other.place.line) +
                   " and the two are not both marked DUPLICATE");
      }
    };
    // A reversible reaction written the other way round is the same one;
    // two irreversible ones in opposite directions are not.
    const Key forward = reaction_key(r, false);
    check(forward);
    if (r.reversible) check(reaction_key(r, true));
    seen[forward].push_back(k);
    if (r.reversible) seen[reaction_key(r, true)].push_back(k);
  }
  // A DUPLICATE with no partner is refused too.
  for (std::size_t k = 0; k < mechanism.reactions.size(); ++k) {
    const Reaction& r = mechanism.reactions[k];
    if (!r.duplicate) continue;
    const auto& same = seen.at(reaction_key(r, false));
    std::size_t partners = same.size() - 1;
    if (r.reversible) {
      const auto& back = seen.at(reaction_key(r, true));
      for (std::size_t j : back)
        if (j != k && std::find(same.begin(), same.end(), j) == same.end()) ++partners;
    }
    if (partners == 0)
      fail(r.place.file, r.place.line, r.place.column, "DUPLICATE, but no other reaction is the same");
  }
}

}  // namespace combustion::chemkin::detail
