#include "number_text.hpp"
#include "mech/compiled.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace mech {

namespace {

// The places sorted by row, then column, each once: bucketed by row, each
// row's repeats dropped as they come, then each row sorted on its own.
std::vector<JacobianPosition> sorted_pattern(std::span<const JacobianPosition> places, std::size_t n) {
  std::vector<std::size_t> row_begin(n + 1, 0);
  for (const JacobianPosition& p : places) ++row_begin[p.row + 1];
  for (std::size_t i = 0; i < n; ++i) row_begin[i + 1] += row_begin[i];
  std::vector<std::uint32_t> columns(places.size());
  std::vector<std::size_t> next(row_begin.begin(), row_begin.end() - 1);
  for (const JacobianPosition& p : places) columns[next[p.row]++] = p.column;
  constexpr std::uint32_t NO_ROW = 0xFFFFFFFFu;
  std::vector<std::uint32_t> seen_in(n, NO_ROW);  // the last row that had each column
  std::vector<JacobianPosition> pattern;
  for (std::uint32_t row = 0; row < n; ++row) {
    const std::size_t first = pattern.size();
    for (std::size_t q = row_begin[row]; q < row_begin[row + 1]; ++q)
      if (seen_in[columns[q]] != row) {
        seen_in[columns[q]] = row;
        pattern.push_back({row, columns[q]});
      }
    std::sort(pattern.begin() + static_cast<std::ptrdiff_t>(first), pattern.end());
  }
  pattern.shrink_to_fit();
  return pattern;
}

// Whether every reactant's order is whole and at most max_order (then the
// rate is k times a product of factors), and how many factors that makes.
bool whole_orders(const Reaction& r, int max_order, std::size_t& factors) {
  bool whole = true;
  factors = 0;
  for (const Term& t : r.reactants) {
    whole = whole && t.coefficient == std::round(t.coefficient) && t.coefficient <= max_order;
    if (whole) factors += static_cast<std::size_t>(std::max(0, static_cast<int>(t.coefficient)));
  }
  return whole;
}

}  // namespace

// What the steps of the constructor share while the reactions are read:
// each reaction's net changes by species (zero between reactions), its
// factors and its species, and the Jacobian's places as they come.
struct Compiled::Assembly {
  std::vector<double> nu;
  std::vector<std::uint32_t> factors;
  std::vector<std::size_t> touched;
  std::vector<JacobianPosition> places;  // (net change's species, reactant)
};

Compiled::Compiled(const Mechanism& mechanism)
    : mechanism_(mechanism), n_(mechanism.species().size()), m_(mechanism.reactions().size()) {
  Assembly a;
  a.nu.assign(n_, 0.0);
  // 1. Every list sized once.
  reserve_lists(a);
  // 2. Each reaction in turn: its factors and kind, its net changes, its
  //    Jacobian entries and its fixed reactants.
  for (const Reaction& r : mechanism_.reactions()) add_reaction(r, a);
  // 3. Which coefficients change with time, and which with the state.
  const std::vector<bool> file_state = mark_dependences();
  // 4. The Jacobian's pattern: every place a net change meets a reactant;
  //    the exact Jacobian's adds the places of the state's quantities
  //    (RO2), and the sparse layouts' offsets of both.
  pattern_ = sorted_pattern(a.places, n_);
  plan_state_coupling(file_state, a.places);
  exact_pattern_ = has_state_coupling() ? sorted_pattern(a.places, n_) : pattern_;
  plan_sparse_places();
  // 5. The species no reaction changes.
  find_constant_species();
  // 6. The rates and the file's quantities as one program.
  std::vector<const RateExpression*> expressions;
  expressions.reserve(m_ + mechanism_.quantities().size());
  for (const Reaction& r : mechanism_.reactions()) expressions.push_back(&r.rate);
  for (const auto& q : mechanism_.quantities()) expressions.push_back(&q.expression);
  rates_ = RateProgram(expressions);
}

void Compiled::reserve_lists(Assembly& a) {
  // Sized from bounds the terms give (a species' net change at most once
  // per term): grown by doubling, the largest would hold up to twice what
  // it needs, and three times that while it moves.
  std::size_t changes = 0, entries = 0, places_bound = 0, ones = 0, twos = 0;
  for (const Reaction& r : mechanism_.reactions()) {
    const std::size_t terms = r.reactants.size() + r.products.size();
    std::size_t count = 0;
    const bool simple = whole_orders(r, MAX_INT_ORDER, count) && count <= 2;
    changes += terms;
    places_bound += r.reactants.size() * terms;
    if (simple) entries += count * terms, ones += count == 1, twos += count == 2;
  }
  change_species_.reserve(changes);
  change_nu_.reserve(changes);
  changes_.reserve(changes);
  entries_.reserve(entries);
  one_.reserve(ones);
  two_.reserve(twos);
  for (auto* begin : {&factor_begin_, &power_begin_, &change_begin_, &fixed_begin_}) {
    begin->reserve(m_ + 1);
    begin->push_back(0);
  }
  a.places.reserve(places_bound);
}

void Compiled::add_reaction(const Reaction& r, Assembly& a) {
  const auto r_index = static_cast<std::uint32_t>(factor_begin_.size() - 1);
  // 2a. Its factors (whole orders), or its powers; the reactants' share of
  //     the net changes.
  std::size_t count = 0;
  const bool whole = whole_orders(r, MAX_INT_ORDER, count);
  a.factors.clear();
  for (const Term& t : r.reactants) {
    if (whole)
      for (int i = 0; i < static_cast<int>(t.coefficient); ++i) a.factors.push_back(static_cast<std::uint32_t>(t.species));
    else
      powers_.push_back({static_cast<std::uint32_t>(t.species), t.coefficient});
    a.nu[t.species] -= t.coefficient;
  }
  // 2b. Its kind, in the block of the derivative it falls in.
  const bool simple = whole && a.factors.size() <= 2;
  if (r_index % BLOCK == 0) {
    const auto at = [](const auto& list) { return Range{static_cast<std::uint32_t>(list.size()), 0}; };
    blocks_.push_back({at(other_), at(one_), at(two_), at(changes_)});
  }
  const auto slot = static_cast<std::uint32_t>(r_index % BLOCK);
  if (simple && a.factors.size() == 1)
    one_.push_back({slot, r_index, a.factors[0]});
  else if (simple && a.factors.size() == 2)
    two_.push_back({slot, r_index, a.factors[0], a.factors[1]});
  else
    other_.push_back({slot, r_index});
  if (!simple) general_reactions_.push_back(r_index);
  if (!simple && whole) factor_.insert(factor_.end(), a.factors.begin(), a.factors.end());
  // 2c. Its net changes.
  add_net_changes(r, a);
  const auto c0 = change_begin_.back(), c1 = static_cast<std::uint32_t>(change_species_.size());
  for (std::uint32_t c = c0; c < c1; ++c) changes_.push_back({slot, change_species_[c], change_nu_[c]});
  // 2d. Its Jacobian entries, when it has at most two factors.
  if (simple)
    for (std::size_t q = 0; q < a.factors.size(); ++q)
      for (std::uint32_t c = c0; c < c1; ++c)
        entries_.push_back({change_species_[c], a.factors[q], a.factors.size() == 2 ? a.factors[1 - q] : NONE, r_index,
                            change_nu_[c], change_species_[c] + std::size_t{a.factors[q]} * n_});
  // 2e. The ends of its lists, and its fixed reactants.
  Block& block = blocks_.back();
  block.other.end = static_cast<std::uint32_t>(other_.size());
  block.one.end = static_cast<std::uint32_t>(one_.size());
  block.two.end = static_cast<std::uint32_t>(two_.size());
  block.changes.end = static_cast<std::uint32_t>(changes_.size());
  factor_begin_.push_back(static_cast<std::uint32_t>(factor_.size()));
  power_begin_.push_back(static_cast<std::uint32_t>(powers_.size()));
  change_begin_.push_back(static_cast<std::uint32_t>(change_species_.size()));
  for (const Term& t : r.fixed_reactants) fixed_.push_back({static_cast<std::uint32_t>(t.species), t.coefficient});
  fixed_begin_.push_back(static_cast<std::uint32_t>(fixed_.size()));
}

void Compiled::add_net_changes(const Reaction& r, Assembly& a) {
  for (const Term& t : r.products) a.nu[t.species] += t.coefficient;
  // In species order, each species once; a species consumed and made in
  // equal amounts (a catalyst) has none. Each change meets every reactant
  // in the Jacobian.
  a.touched.clear();
  for (const Term& t : r.reactants) a.touched.push_back(t.species);
  for (const Term& t : r.products) a.touched.push_back(t.species);
  std::sort(a.touched.begin(), a.touched.end());
  a.touched.erase(std::unique(a.touched.begin(), a.touched.end()), a.touched.end());
  for (std::size_t s : a.touched) {
    if (a.nu[s] != 0.0) {
      change_species_.push_back(static_cast<std::uint32_t>(s));
      change_nu_.push_back(a.nu[s]);
      for (const Term& t : r.reactants)
        a.places.push_back({static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(t.species)});
    }
    a.nu[s] = 0.0;
  }
}

std::vector<bool> Compiled::mark_dependences() {
  // The file's quantities that change with time or the state, each
  // through its own expression or the quantities before it.
  const auto file = mechanism_.quantities();
  std::vector<bool> file_time(file.size()), file_state(file.size());
  for (std::size_t j = 0; j < file.size(); ++j) {
    file_time[j] = file[j].expression.depends_on_time();
    file_state[j] = file[j].expression.reads_state();
    for (std::size_t i = 0; i < j; ++i)
      if (file[j].expression.reads_quantity(QUANTITY_COUNT + i)) {
        file_time[j] = file_time[j] || file_time[i];
        file_state[j] = file_state[j] || file_state[i];
      }
  }
  // A rate changes as the quantities it reads do.
  state_flag_.assign(m_, 0);
  for (std::size_t r = 0; r < m_; ++r) {
    const RateExpression& rate = mechanism_.reactions()[r].rate;
    reads_quantities_ = reads_quantities_ || rate.reads_quantities();
    bool timed = rate.depends_on_time(), state = false;
    if (rate.reads_file_quantities())
      for (std::size_t j = 0; j < file.size(); ++j)
        if (rate.reads_quantity(QUANTITY_COUNT + j)) {
          timed = timed || file_time[j];
          state = state || file_state[j];
        }
    if (timed) time_dependent_.push_back(static_cast<std::uint32_t>(r));
    if (state) state_dependent_.push_back(static_cast<std::uint32_t>(r));
    state_flag_[r] = state;
  }
  return file_state;
}

void Compiled::find_constant_species() {
  std::vector<bool> changed(n_, false);
  for (const std::uint32_t i : change_species_) changed[i] = true;
  for (std::size_t i = 0; i < n_; ++i)
    if (!changed[i]) constant_.push_back(i);
}

std::vector<std::size_t> Compiled::entry_offsets(const ode::linalg::EntryMap& map) const {
  std::vector<std::size_t> offsets;
  offsets.reserve(entries_.size());
  for (const JacobianEntry& e : entries_) {
    if (!map.holds(e.row, e.column)) return {};
    offsets.push_back(map.offset(e.row, e.column));
  }
  return offsets;
}

void Compiled::apply_fixed(std::span<const double> fixed, std::span<double> k) const {
  for (std::size_t r = 0; r < m_; ++r) times_fixed(r, fixed, k[r]);
}

void Compiled::times_fixed(std::size_t r, std::span<const double> fixed, double& k) const {
  for (std::uint32_t q = fixed_begin_[r]; q < fixed_begin_[r + 1]; ++q) {
    const Power& f = fixed_[q];
    k *= f.order == 1.0 ? fixed[f.species] : std::pow(fixed[f.species], f.order);
  }
}

double Compiled::general_rate(std::size_t r, std::span<const double> k, std::span<const double> y) const {
  double rate = k[r];
  for (std::uint32_t q = factor_begin_[r]; q < factor_begin_[r + 1]; ++q) rate *= y[factor_[q]];
  for (std::uint32_t q = power_begin_[r]; q < power_begin_[r + 1]; ++q)
    rate *= std::pow(y[powers_[q].species], powers_[q].order);
  return rate;
}

double Compiled::mass_action(std::size_t r, std::span<const double> y) const {
  // From the reaction's terms: the factor lists hold only the reactions of
  // the general kind.
  double rate = 1.0;
  std::size_t count = 0;
  const Reaction& reaction = mechanism_.reactions()[r];
  const bool whole = whole_orders(reaction, MAX_INT_ORDER, count);
  for (const Term& t : reaction.reactants) {
    if (whole)
      for (int i = 0; i < static_cast<int>(t.coefficient); ++i) rate *= y[t.species];
    else
      rate *= std::pow(y[t.species], t.coefficient);
  }
  return rate;
}

double Compiled::power_partial(std::size_t r, std::size_t q, std::span<const double> k,
                               std::span<const double> y) const {
  const Power& f = powers_[q];
  double d = k[r] * (f.order * std::pow(y[f.species], f.order - 1.0));
  for (std::uint32_t p = power_begin_[r]; p < power_begin_[r + 1]; ++p)
    if (p != q) d *= std::pow(y[powers_[p].species], powers_[p].order);
  return d;
}

namespace {

using detail::number_text;

}  // namespace

long Compiled::update_rates(const RateContext& context, std::span<const std::uint32_t> reactions,
                            std::span<const double> fixed, std::span<double> k, Part part) const {
  long bad = -1;
  RateProgram::Memo memo;  // one context for all of them
  for (std::size_t i = 0; i < reactions.size(); ++i) {
    if (part != Part::all && state_flag_[reactions[i]] != (part == Part::of_state)) continue;
    const double v = rates_.evaluate(reactions[i], context, memo);
    if (bad < 0 && !(std::isfinite(v) && (v >= 0 || state_flag_[reactions[i]]))) bad = static_cast<long>(i);
    k[reactions[i]] = v;
    // The coefficient itself is what must be good; the fixed species'
    // concentrations were checked with the initial values.
    if (!fixed.empty()) times_fixed(reactions[i], fixed, k[reactions[i]]);
  }
  return bad;
}

void Compiled::changing_reactions(const Environment& environment, std::span<const RateOverride> given,
                                  std::vector<std::uint32_t>& out) const {
  out.clear();
  const auto quantities_of_time = environment.quantities_of_time();
  for (std::uint32_t r = 0; r < m_; ++r)
    if ((std::binary_search(time_dependent_.begin(), time_dependent_.end(), r) || state_flag_[r] ||
         reads_any_of(r, quantities_of_time)) &&
        std::none_of(given.begin(), given.end(),
                     [&](const RateOverride& o) { return mechanism_.reaction_index(o.tag) == r; }))
      out.push_back(r);
}

bool Compiled::reads_any_of(std::size_t r, const std::bitset<QUANTITY_COUNT>& changing) const {
  if (changing.none()) return false;
  const RateExpression& rate = mechanism_.reactions()[r].rate;
  if (rate.reads_file_quantities()) return true;
  for (std::size_t q = 0; q < QUANTITY_COUNT; ++q)
    if (changing[q] && rate.reads_quantity(q)) return true;
  return false;
}

void Compiled::quantities(const RateContext& context, const Environment& environment, const double* y,
                          double* out) const {
  if (!reads_quantities_) return;
  environment_values(context, environment, out);
  file_quantities(context, y, out);
}

void Compiled::file_quantities(const RateContext& context, const double* y, double* out) const {
  RateContext inner = context;
  inner.quantities = out;
  inner.state = y;
  const auto file = mechanism_.quantities();
  // Not one memo for all: each quantity may read those before it.
  for (std::size_t j = 0; j < file.size(); ++j) out[QUANTITY_COUNT + j] = rates_.evaluate(m_ + j, inner);
}

std::string Compiled::reaction_place(std::size_t r) const {
  const Reaction& reaction = mechanism_.reactions()[r];
  const auto files = mechanism_.files();
  std::string place = reaction.file < files.size() ? files[reaction.file] : mechanism_.file_name();
  place += ':';
  place += std::to_string(reaction.at.line);
  return reaction.tag.empty() ? "reaction at " + place : "reaction <" + reaction.tag + "> (" + place + ")";
}

std::string Compiled::rate_coefficients(double temperature, std::span<const RateOverride> overrides,
                                        std::span<double> k, const Environment& environment) const {
  if (!(temperature > 0) || !std::isfinite(temperature))
    return "temperature must be positive and finite, found " + number_text(temperature);
  const auto reactions = mechanism_.reactions();
  double quantities[MAX_QUANTITIES];
  RateContext context{temperature, mechanism_.cfactor()};
  this->quantities(context, environment, nullptr, quantities);
  context.quantities = quantities;
  for (std::size_t r = 0; r < m_; ++r) k[r] = reactions[r].rate.evaluate(context);
  for (const RateOverride& o : overrides) {
    const auto r = mechanism_.reaction_index(o.tag);
    if (!r) return "no reaction has the tag <" + o.tag + ">";
    // A given rate is held to one rule, whatever the file's rate was
    // (constant, switched off, or one of time such as k * SUN).
    if (!(std::isfinite(o.value) && o.value > 0))
      return "rate coefficient of the reaction <" + o.tag + "> is " + number_text(o.value) +
             " as given; it must be positive and finite";
    k[*r] = o.value;
  }
  // A reaction whose coefficient the file makes zero (at its own
  // temperature: the reader warned of it) stays off; one that only comes to
  // zero at this temperature, or is set to zero here, is refused: the case
  // would silently lose a reaction the file has.
  double own_quantities[MAX_QUANTITIES];
  RateContext files_own{mechanism_.temperature(), mechanism_.cfactor()};
  this->quantities(files_own, environment, nullptr, own_quantities);
  files_own.quantities = own_quantities;
  const auto switched_off = [&](std::size_t r) {
    if (k[r] != 0 || reactions[r].rate.evaluate(files_own) != 0) return false;
    for (const RateOverride& o : overrides)
      if (mechanism_.reaction_index(o.tag) == r) return false;
    return true;
  };
  for (std::size_t r = 0; r < m_; ++r) {
    if ((std::isfinite(k[r]) && k[r] > 0) || reactions[r].rate.depends_on_time() || state_flag_[r] || switched_off(r))
      continue;
    // A quantity the run makes change with time makes its rates change.
    if (environment.time_dependent_definitions() && reactions[r].rate.reads_quantities()) continue;
    const Reaction& reaction = reactions[r];
    std::string name = reaction.tag.empty() ? "reaction on line " + std::to_string(reaction.at.line)
                                            : "reaction <" + reaction.tag + ">";
    return "rate coefficient of the " + name + " is " + number_text(k[r]) + " at TEMP = " +
           number_text(temperature) + "; it must be positive and finite";
  }
  return {};
}

}  // namespace mech
