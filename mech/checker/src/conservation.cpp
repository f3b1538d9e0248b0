#include "mech/conservation.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>

#include "sparse_null_space.hpp"

namespace mech {

double ConservedTotal::value(std::span<const double> y) const {
  double total = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) total += weights[i] * y[i];
  return total;
}

namespace {

// Rows of N^T: one per reaction, nu = products - reactants over the
// species, sorted, zeros (a species on both sides alike) left out.
std::vector<detail::SparseRow> stoichiometric_rows(const Mechanism& mechanism) {
  std::vector<detail::SparseRow> rows;
  rows.reserve(mechanism.reactions().size());
  for (const Reaction& r : mechanism.reactions()) {
    detail::SparseRow row;
    for (const Term& t : r.reactants) row.push_back({static_cast<std::uint32_t>(t.species), 0, -t.coefficient});
    for (const Term& t : r.products) row.push_back({static_cast<std::uint32_t>(t.species), 0, t.coefficient});
    std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.column < b.column; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (kept > 0 && row[kept - 1].column == row[i].column) row[kept - 1].value += row[i].value;
      else row[kept++] = row[i];
    }
    row.resize(kept);
    std::erase_if(row, [](const detail::SparseEntry& e) { return e.value == 0.0; });
    rows.push_back(std::move(row));
  }
  return rows;
}

// The species that reactions join, directly or through others: the null
// space is the sum of each group's own, so each is solved alone.
struct Groups {
  std::vector<std::vector<std::size_t>> species;        // per group, in species order
  std::vector<std::vector<detail::SparseRow>> rows;    // per group, columns local to it
};

std::size_t root(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

Groups groups_of(std::size_t n, std::vector<detail::SparseRow> rows) {
  std::vector<std::size_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  for (const auto& row : rows)
    for (const auto& e : row) parent[root(parent, e.column)] = root(parent, row.front().column);
  Groups g;
  std::vector<std::size_t> group_of_root(n, SIZE_MAX), local(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t& group = group_of_root[root(parent, i)];
    if (group == SIZE_MAX) {
      group = g.species.size();
      g.species.emplace_back();
    }
    local[i] = g.species[group].size();
    g.species[group].push_back(i);
  }
  g.rows.resize(g.species.size());
  for (auto& row : rows) {
    if (row.empty()) continue;
    const std::size_t group = group_of_root[root(parent, row.front().column)];
    for (auto& e : row) e.column = static_cast<std::uint32_t>(local[e.column]);
    g.rows[group].push_back(std::move(row));
  }
  return g;
}

// Any basis of a null space to the one fixed by the species order: a
// vector per species f that is a sum of earlier species' multiples along
// reactions (f's column in N^T depends on earlier ones), 1 at f, 0 at the
// other such species and at every species after f. Reduced row echelon
// form taken from the last column back, with partial pivoting.
std::vector<std::pair<std::size_t, std::vector<double>>> ordered_basis(std::vector<std::vector<double>> basis) {
  for (auto& w : basis) {
    double largest = 0;
    for (double v : w) largest = std::max(largest, std::fabs(v));
    for (double& v : w) v /= largest;
  }
  std::vector<std::pair<std::size_t, std::size_t>> pivots;  // (column, vector)
  std::vector<bool> used(basis.size(), false);
  const std::size_t columns = basis.empty() ? 0 : basis.front().size();
  for (std::size_t col = columns; col-- > 0 && pivots.size() < basis.size();) {
    std::size_t best = SIZE_MAX;
    for (std::size_t r = 0; r < basis.size(); ++r)
      if (!used[r] && (best == SIZE_MAX || std::fabs(basis[r][col]) > std::fabs(basis[best][col]))) best = r;
    if (std::fabs(basis[best][col]) <= 1e-9) continue;
    used[best] = true;
    std::vector<double>& pivot = basis[best];
    const double p = pivot[col];
    for (double& v : pivot) v /= p;
    pivot[col] = 1.0;
    for (std::size_t r = 0; r < basis.size(); ++r) {
      if (r == best || basis[r][col] == 0.0) continue;
      const double f = basis[r][col];
      for (std::size_t j = 0; j <= col; ++j) basis[r][j] -= f * pivot[j];
      basis[r][col] = 0.0;
    }
    pivots.emplace_back(col, best);
  }
  std::vector<std::pair<std::size_t, std::vector<double>>> out;
  for (auto [col, r] : pivots) out.emplace_back(col, std::move(basis[r]));
  return out;
}

std::string weight_text(double w) {
  std::ostringstream s;
  s.precision(6);
  s << w;
  return s.str();
}

// Smallest non-zero weight 1 in magnitude, the first one positive, whole
// numbers exact; the text names the species with non-zero weights.
ConservedTotal normalised(std::vector<double> w, std::span<const std::string> species) {
  for (double& v : w)
    if (std::fabs(v) <= 1e-12) v = 0.0;
  double smallest = 0;
  double first = 0;
  for (double v : w)
    if (v != 0) {
      if (first == 0) first = v;
      if (smallest == 0 || std::fabs(v) < smallest) smallest = std::fabs(v);
    }
  const double scale = (first < 0 ? -1.0 : 1.0) / smallest;
  ConservedTotal total;
  for (double& v : w) {
    v *= scale;
    const double whole = std::round(v);
    if (std::fabs(v - whole) <= 1e-9 * std::max(1.0, std::fabs(v))) v = whole;  // 2.9999999 -> 3
    if (v == 0) v = 0;  // no -0 in the text
  }
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (w[i] == 0) continue;
    const double mag = std::fabs(w[i]);
    if (!total.text.empty()) total.text += w[i] < 0 ? " - " : " + ";
    else if (w[i] < 0) total.text += "-";
    if (mag != 1.0) total.text += weight_text(mag) + "*";
    total.text += species[i];
  }
  total.weights = std::move(w);
  return total;
}

}  // namespace

ConservationAnalysis analyse_conservation(const Mechanism& mechanism, double work_limit) {
  const std::size_t n = mechanism.species().size();
  std::vector<detail::SparseRow> rows = stoichiometric_rows(mechanism);
  double largest = 0;
  for (const auto& row : rows)
    for (const auto& e : row) largest = std::max(largest, std::fabs(e.value));
  const double tiny = 1e-12 * largest;

  Groups groups = groups_of(n, std::move(rows));
  ConservationAnalysis analysis;
  double budget = work_limit;
  std::vector<std::pair<std::size_t, std::vector<double>>> found;  // by the species each belongs to
  for (std::size_t g = 0; g < groups.species.size(); ++g) {
    const auto& members = groups.species[g];
    const double before = budget;
    auto basis = detail::null_space_basis(std::move(groups.rows[g]), members.size(), tiny, budget);
    // ordered_basis: each vector against every other, over the group
    const double size = static_cast<double>(members.size());
    if (basis) budget -= static_cast<double>(basis->size()) * static_cast<double>(basis->size()) * size;
    if (!basis || budget < 0) {
      analysis.species_not_analysed += members.size();
      // The groups after it may still be small: they get half of what was
      // left before it, so that the whole analysis stays within twice the limit.
      budget = before / 2;
      continue;
    }
    for (auto& [species, local] : ordered_basis(std::move(*basis))) {
      std::vector<double> w(n, 0.0);
      for (std::size_t i = 0; i < members.size(); ++i) w[members[i]] = local[i];
      found.emplace_back(members[species], std::move(w));
    }
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [species, w] : found) analysis.totals.push_back(normalised(std::move(w), mechanism.species()));
  return analysis;
}

std::vector<ConservedTotal> conserved_totals(const Mechanism& mechanism) { return analyse_conservation(mechanism).totals; }

}  // namespace mech
