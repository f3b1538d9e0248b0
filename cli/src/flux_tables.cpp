#include "flux_tables.hpp"

#include <algorithm>
#include <filesystem>

#include "mech/multipliers.hpp"
#include "species_columns.hpp"

namespace cli {

std::string beside(const std::string& out, const std::string& part) {
  const std::filesystem::path path(out);
  std::filesystem::path named = path;
  named.replace_filename(path.stem().string() + "." + part + path.extension().string());
  return named.string();
}

std::string budget_problem(std::span<const std::string> components, const std::string& species) {
  // The name goes into a file name: letters, digits and _ + - only, so that
  // it can never reach another directory.
  const bool plain = !species.empty() && std::all_of(species.begin(), species.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' ||
           c == '-';
  });
  if (!component_index(components, species)) return "--budget: the mechanism has no variable species '" + species + "'";
  if (!plain) return "--budget: '" + species + "' cannot name a file (letters, digits, _ + - only)";
  return {};
}

namespace {

std::string reaction_column(const mech::Mechanism& m, std::size_t r) {
  const std::string& tag = m.reactions()[r].tag;
  return tag.empty() ? "reaction " + std::to_string(r + 1) : tag;
}

}  // namespace

std::vector<FluxTable> flux_tables(const mech::Compiled& compiled, std::span<const std::string> components,
                                   const std::string& out, bool rates, std::span<const std::string> budgets) {
  const mech::Mechanism& m = compiled.mechanism();
  std::vector<FluxTable> tables;
  if (rates) {
    FluxTable& t = tables.emplace_back();
    t.path = beside(out, "rates");
    for (std::size_t r = 0; r < m.reactions().size(); ++r) t.columns.push_back({reaction_column(m, r), r, 0});
  }
  for (const std::string& species : budgets) {
    FluxTable& t = tables.emplace_back();
    t.path = beside(out, "budget-" + species);
    const std::size_t s = *component_index(components, species);
    t.budget = s;
    const auto reactions = m.reactions();
    for (std::size_t r = 0; r < reactions.size(); ++r) {
      double change = 0;
      for (const mech::Term& p : reactions[r].products) change += p.species == s ? p.coefficient : 0.0;
      for (const mech::Term& q : reactions[r].reactants) change -= q.species == s ? q.coefficient : 0.0;
      if (change == 0) continue;
      t.columns.push_back({reaction_column(m, r), t.reactions.size(), 0});
      t.reactions.push_back(r);
      t.change.push_back(change);
    }
    t.columns.push_back({"net", t.reactions.size(), 0});
  }
  return tables;
}

FluxRows::FluxRows(const mech::Compiled& compiled, const mech::RunSettings& s, std::vector<double> fixed)
    : compiled_(compiled), rate_(compiled.reaction_count()), dydt_(compiled.species_count()) {
  const mech::Mechanism& m = compiled.mechanism();
  if (problem_ = mech::make_environment(s.environment, s.definitions, environment_); !problem_.empty()) return;
  std::vector<double> multipliers;
  if (!s.multipliers.empty()) {
    multipliers.assign(compiled.reaction_count(), 1.0);
    if (problem_ = mech::apply_multipliers(m, s.multipliers, multipliers); !problem_.empty()) return;
  }
  rates_.emplace(compiled, s.temperature.value_or(m.temperature()), s.rates, std::move(fixed), environment_,
                 std::move(multipliers));
  problem_ = rates_->problem();
}

void FluxRows::row(const FluxTable& table, double t, std::span<const double> y, std::vector<double>& values) {
  rates_->rates(t, y, rate_);
  if (!table.budget) {
    values.assign(rate_.begin(), rate_.end());
    return;
  }
  values.resize(table.reactions.size() + 1);
  for (std::size_t i = 0; i < table.reactions.size(); ++i) values[i] = table.change[i] * rate_[table.reactions[i]];
  rates_->derivative(t, y, dydt_);
  values.back() = dydt_[*table.budget];
}

}  // namespace cli
