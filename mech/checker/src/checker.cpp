#include "checker.hpp"

#include "mech/environment.hpp"
#include "mech/time_jumps.hpp"

#include <algorithm>
#include <set>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "mass_balance.hpp"
#include "name_case.hpp"
#include "number_text.hpp"

namespace mech::detail {

namespace {

// ---- the rules -------------------------------------------------------------

// A message with its "{name}", "{line}" or "{at}" filled in; "{}" is the
// value found.
std::string filled(std::string_view message, std::string_view key, std::string_view value) {
  std::string out(message);
  std::string mark = "{";  // appended: GCC 12 misreads "{" + std::string when inlined
  mark.append(key);
  mark += '}';
  const std::size_t at = out.find(mark);
  if (at != std::string::npos) out.replace(at, mark.size(), value);
  return out;
}
std::string with_value(std::string_view message, double value) { return filled(message, "", number_text(value)); }

// What a #INITVALUES statement sets, by its name.
enum Target : unsigned { species = 1, temperature = 2, cfactor = 4, all_spec = 8, any = 15 };
struct NamedTarget {
  const char* name;
  Target target;
};
constexpr NamedTarget NAMED_TARGETS[] = {{"TEMP", temperature}, {"CFACTOR", cfactor}, {"ALL_SPEC", all_spec}};

Target target_of(const std::string& name) {
  const std::string word = upper(name);
  for (const NamedTarget& t : NAMED_TARGETS)
    if (word == t.name) return t.target;
  return species;
}

// The checks of a value, in order; the first one it fails is its error.
struct ValueRule {
  unsigned targets;
  bool (*fails)(double);
  const char* message;
};
constexpr ValueRule VALUE_RULES[] = {
    {any, [](double v) { return !std::isfinite(v); }, "value is not finite ({})"},
    {temperature, [](double v) { return v <= 0; }, "temperature must be positive, found {}"},
    {cfactor, [](double v) { return v <= 0; }, "CFACTOR must be positive, found {}"},
    {species | all_spec, [](double v) { return v < 0; }, "initial value must not be negative, found {}"},
};

// The checks of a constant rate coefficient k at the file's temperature, in order;
// the first one it fails is its diagnostic. "{at}" is " at TEMP = ..." when the
// coefficient depends on the temperature, else nothing. A zero coefficient
// is only a warning: mechanisms switch reactions off that way (KPP's own
// SAPRC files write `: 0.0 ;`), and the run is still well defined.
struct RateRule {
  bool (*fails)(double);
  const char* message;
  bool error;
};
constexpr RateRule RATE_RULES[] = {
    {[](double k) { return !std::isfinite(k); }, "rate coefficient is not finite{at} ({})", true},
    {[](double k) { return k < 0; }, "rate coefficient is negative{at} ({})", true},
    {[](double k) { return k == 0; }, "rate coefficient is zero{at}: the reaction never happens", false},
};

constexpr const char* NO_REACTIONS =
    "no reactions: the file needs an #EQUATIONS section with at least one reaction";
constexpr const char* NEEDS_TERMS = "a reaction needs reactants or products";
constexpr const char* UNREAD_SECTION =
    "section #{name} is not read by this program; its lines up to the next section are skipped";
constexpr const char* UNUSED_VALUE = "'{name}' is in no reaction; its initial value is not used";
constexpr const char* VALUE_SET_AGAIN = "initial value of '{name}' is set again (first on line {line}); this one counts";
constexpr const char* TAG_USED = "tag <{name}> is already used on line {line}";
constexpr const char* NO_EFFECT = "#{name} has no effect here: it is a command for KPP's code generator";
constexpr const char* NOT_DECLARED = "species '{name}' is not declared in #DEFVAR or #DEFFIX";
constexpr const char* DECLARED_UNUSED = "species '{name}' is declared but in no reaction";
constexpr const char* DECLARED_AGAIN = "species '{name}' is declared again (first on line {line}); this one counts";
constexpr const char* ROLE_UNDECLARED = "cannot set the role of '{name}': it is not declared";
constexpr const char* UNKNOWN_ATOM = "'{name}' is not an atom declared in #ATOMS";
constexpr const char* UNKNOWN_LISTED = "'{name}' is not a species of the mechanism";
constexpr const char* ALL_FIXED = "every species is fixed (#DEFFIX): the mechanism has nothing to integrate";
constexpr const char* QUANTITY_NOT_FINITE = "the value of {name} is not finite at TEMP = {at} ({})";
constexpr const char* END_BEFORE_START = "TEND ({name}) must be after TSTART ({at})";
constexpr const char* NO_INTERVAL = "DT must be positive and finite, found {}";

// ---- applying them ---------------------------------------------------------

class Checker {
 public:
  explicit Checker(Findings& findings) : findings_(findings) {}

  Meaning run(Syntax syntax) {
    for (const SectionStatement& s : syntax.sections) {
      if (!s.read) findings_.warning(s.at, filled(UNREAD_SECTION, "name", s.keyword));
      if (s.no_effect) findings_.warning(s.at, filled(NO_EFFECT, "name", upper(s.keyword)));
    }
    for (const InlineAssignment& a : syntax.inline_assignments) run_default(a);
    run_defaults_agree();
    for (const ValueStatement& v : syntax.values) value(v);
    declare(syntax);
    for (ReactionStatement& r : syntax.reactions) reaction(r);
    apply_declarations();
    initial_values();
    check_mass_balance(syntax, meaning_.species, meaning_.reactions, atoms_, findings_);
    split_roles();
    file_quantities(syntax);
    jumps_not_worked_out();
    listed(syntax);
    if (complete_reactions_ == 0 && findings_.errors() == 0) findings_.error(Location{}, NO_REACTIONS);
    if (complete_reactions_ > 0 && meaning_.variable.empty() && findings_.errors() == 0)
      findings_.error(Location{}, ALL_FIXED);
    meaning_.temperature = temperature_;
    meaning_.cfactor = cfactor_;
    return std::move(meaning_);
  }

 private:
  void value(const ValueStatement& v) {
    const double x = v.value.evaluate(0.0);
    const Target target = target_of(v.name);
    for (const ValueRule& rule : VALUE_RULES)
      if ((rule.targets & target) != 0 && rule.fails(x)) return findings_.error(v.value_at, with_value(rule.message, x));
    switch (target) {
      case temperature: temperature_ = x; break;
      case cfactor: cfactor_ = x; break;
      case all_spec: all_spec_ = x; break;
      default: species_values_.push_back({&v, x}); break;
    }
  }

  void run_default(const InlineAssignment& a) {
    RunDefaults& d = meaning_.run_defaults;
    if (a.name == "TSTART") d.start = a.value;
    else if (a.name == "TEND") d.end = a.value, end_at_ = &a;
    else if (a.name == "DT") d.interval = a.value, interval_at_ = &a;
    else if (a.value > 0) temperature_ = a.value;
    else findings_.error(a.at, with_value(VALUE_RULES[1].message, a.value));
  }

  // The file's times make a run (which would otherwise blame --to, not given).
  void run_defaults_agree() {
    const RunDefaults& d = meaning_.run_defaults;
    if (d.end && !(*d.end > d.start.value_or(0.0)))
      findings_.error(end_at_->at, filled(filled(END_BEFORE_START, "name", number_text(*d.end)), "at",
                                          number_text(d.start.value_or(0.0))));
    if (d.interval && !(std::isfinite(*d.interval) && *d.interval > 0))
      findings_.error(interval_at_->at, with_value(NO_INTERVAL, *d.interval));
  }

  // #DEFVAR, #DEFFIX, then #SETVAR, #SETFIX; #ATOMS.
  void declare(const Syntax& syntax) {
    for (const ListedName& a : syntax.atoms) atoms_.emplace(a.name, a.at.at.line);
    for (const DeclarationStatement& d : syntax.declarations) {
      if (d.sets_role_only) continue;
      auto [it, added] = declared_.try_emplace(d.name, &d);
      if (!added)
        findings_.warning(d.at, filled(filled(DECLARED_AGAIN, "name", d.name), "line",
                                       std::to_string(it->second->at.at.line)));
      it->second = &d;
      fixed_[d.name] = d.fixed;
      if (!atoms_.empty())
        for (const WrittenAtom& a : d.composition)
          if (!atoms_.count(a.atom)) findings_.error(a.at, filled(UNKNOWN_ATOM, "name", a.atom));
    }
    for (const DeclarationStatement& d : syntax.declarations)
      if (d.sets_role_only) {
        if (!declared_.count(d.name)) findings_.error(d.at, filled(ROLE_UNDECLARED, "name", d.name));
        else fixed_[d.name] = d.fixed;
      }
  }

  // Declared species take their role and composition; once a file
  // declares any, a species it does not declare is an error, as in KPP.
  void apply_declarations() {
    if (declared_.empty()) return;
    for (std::size_t i = 0; i < meaning_.species.entries().size(); ++i) {
      SpeciesEntry& e = meaning_.species[i];
      const auto d = declared_.find(e.name);
      if (d == declared_.end()) {
        findings_.error(e.first_seen, filled(NOT_DECLARED, "name", e.name));
        continue;
      }
      e.declared = true;
      e.role = fixed_[e.name] ? SpeciesRole::fixed : SpeciesRole::variable;
      e.ignore = d->second->ignore;
      for (const WrittenAtom& a : d->second->composition) e.composition.push_back({a.atom, a.count});
    }
    for (const auto& [name, d] : declared_)
      if (!meaning_.species.find(name)) findings_.warning(d->at, filled(DECLARED_UNUSED, "name", name));
  }

  // The table's species split into the variable ones (the state) and the
  // fixed ones; the reactions' terms re-indexed to match.
  void split_roles() {
    const auto& entries = meaning_.species.entries();
    std::vector<std::size_t> index(entries.size());
    std::vector<double> initial;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const bool fixed = entries[i].role == SpeciesRole::fixed;
      std::vector<std::string>& names = fixed ? meaning_.fixed : meaning_.variable;
      index[i] = names.size();
      names.push_back(entries[i].name);
      std::vector<Atoms>& atoms =
          (fixed ? meaning_.fixed_composition : meaning_.variable_composition).emplace_back();
      if (!entries[i].ignore)
        for (const AtomCount& a : entries[i].composition) atoms.push_back({a.atom, a.count});
      (fixed ? meaning_.fixed_values : initial).push_back(meaning_.initial[i]);
    }
    meaning_.initial = std::move(initial);
    const auto fixed = [&](const Term& t) { return entries[t.species].role == SpeciesRole::fixed; };
    for (Reaction& r : meaning_.reactions) {
      for (const Term& t : r.reactants)
        if (fixed(t)) r.fixed_reactants.push_back({index[t.species], t.coefficient});
      std::erase_if(r.reactants, fixed);
      std::erase_if(r.products, fixed);
      for (Term& t : r.reactants) t.species = index[t.species];
      for (Term& t : r.products) t.species = index[t.species];
    }
  }

  // The file's quantities with C(ind_X) resolved to variable species.
  void file_quantities(const Syntax& syntax) {
    std::map<std::string, std::size_t, std::less<>> variable;
    for (std::size_t i = 0; i < meaning_.variable.size(); ++i) variable.emplace(meaning_.variable[i], i);
    if (!syntax.quantities.empty())
      environment_values(RateContext{temperature_, cfactor_}, Environment{}, quantity_values_);
    for (const QuantityStatement& q : syntax.quantities) {
      FileQuantity f{q.name, {}, {}, q.at.at};
      std::vector<std::uint16_t> index;
      bool ok = true;
      for (const std::string& name : q.species) {
        const auto it = variable.find(name);
        if (it == variable.end()) {
          // Fixed: in a reaction, or only declared so (KPP's M often is).
          const auto declared = fixed_.find(name);
          const bool fixed = meaning_.species.find(name).has_value() || (declared != fixed_.end() && declared->second);
          std::string message = "C(ind_";
          message.append(name).append(") in the value of ").append(q.name).append(": ");
          if (fixed) message.append(name).append(" is a fixed species, which has no concentration in the state");
          else message.append("no species of the mechanism is called ").append(name);
          findings_.error(q.at, std::move(message));
          ok = false;
          continue;
        }
        index.push_back(static_cast<std::uint16_t>(it->second));
        f.species.push_back(it->second);
      }
      if (!ok) {
        varying_.push_back(true);  // no value to check, nor those that read it
        continue;
      }
      f.expression = q.expression.with_species(index);
      quantity_value(q, f.expression);
      quantity_expressions_.push_back(f.expression);
      meaning_.quantities.push_back(std::move(f));
    }
  }

  // A quantity that is one number for the whole run (it reads no TIME, no
  // concentration, no quantity that does) is that number at the file's
  // temperature: one that is not finite would stop any run at its start.
  void quantity_value(const QuantityStatement& q, const RateExpression& e) {
    const std::size_t i = varying_.size();  // its place among the file's quantities
    bool varies = e.depends_on_time() || e.reads_state();
    for (std::size_t j = 0; j < i && !varies; ++j) varies = varying_[j] && e.reads_quantity(QUANTITY_COUNT + j);
    varying_.push_back(varies);
    if (i >= MAX_FILE_QUANTITIES) return;  // the reader refuses so many
    const double v = e.evaluate(RateContext{temperature_, cfactor_, 0.0, quantity_values_});
    quantity_values_[QUANTITY_COUNT + i] = v;
    if (!varies && !std::isfinite(v))  // a NaN's sign is the libm's: said without it
      findings_.error(q.at, with_value(filled(filled(QUANTITY_NOT_FINITE, "name", q.name), "at", number_text(temperature_)),
                                       std::isnan(v) ? std::fabs(v) : v));
  }
  double quantity_values_[MAX_QUANTITIES] = {};
  std::vector<bool> varying_;

  // #LOOKAT and #MONITOR name species of the mechanism; #LOOKATALL marks
  // every one, as KPP does: the fixed ones too, after the variable ones.
  void listed(const Syntax& syntax) {
    const auto names = [&](const std::vector<ListedName>& list, std::vector<std::string>& out) {
      for (const ListedName& n : list) {
        if (meaning_.species.find(n.name)) out.push_back(n.name);
        else findings_.warning(n.at, filled(UNKNOWN_LISTED, "name", n.name));
      }
    };
    if (syntax.lookat_all) {
      meaning_.looked_at = meaning_.variable;
      meaning_.looked_at.insert(meaning_.looked_at.end(), meaning_.fixed.begin(), meaning_.fixed.end());
    } else {
      names(syntax.lookat, meaning_.looked_at);
    }
    names(syntax.monitor, meaning_.monitored);
  }

  void reaction(ReactionStatement& w) {
    if (!w.complete) {
      // Its error is reported; its species still count as used, so that a
      // value given them is not "in no reaction" besides.
      for (const WrittenTerm& t : w.reactants) meaning_.species.use(t.name, t.at);
      for (const WrittenTerm& t : w.products) meaning_.species.use(t.name, t.at);
      return;
    }
    ++complete_reactions_;
    Reaction r;
    r.tag = w.tag;
    r.photolysis = w.photolysis;
    r.at = w.at.at;
    r.file = w.at.source;  // a source id; the mechanism's maker turns it into an index of its files
    r.rate_text = std::move(w.rate_text);
    if (w.tagged) {
      auto [it, added] = tags_.emplace(w.tag, w.tag_at.at.line);
      if (!added)
        findings_.error(w.tag_at, filled(filled(TAG_USED, "name", w.tag), "line", std::to_string(it->second)));
    }
    add_terms(w.reactants, r.reactants);
    add_terms(w.products, r.products, true);
    if (r.reactants.empty() && r.products.empty()) findings_.error(w.at, NEEDS_TERMS);
    if (w.rate.reads_quantities()) name_clashes(w.rate, w.rate_at);
    // A rate that changes with time may be zero (photolysis at night); it
    // is checked at every time the run reaches instead.
    const double k = w.rate.evaluate(RateContext{temperature_, cfactor_});
    const std::string at = w.rate.depends_on_temperature() ? " at TEMP = " + number_text(temperature_) : "";
    // One that reads a file's quantity (of the state: RO2) too.
    if (!w.rate.depends_on_time() && !w.rate.reads_file_quantities())
      for (const RateRule& rule : RATE_RULES)
        if (rule.fails(k)) {
          const std::string message = with_value(filled(rule.message, "at", at), k);
          if (rule.error)
            findings_.error(w.rate_at, message);
          else
            findings_.warning(w.rate_at, message);
          break;
        }
    r.rate = std::move(w.rate);
    meaning_.reactions.push_back(std::move(r));
    rate_places_.push_back(w.rate_at);
  }

  // A run ends its steps where a rate of time jumps (time_jumps.hpp), so
  // that no step meets the jump in its error test; where the jumps cannot
  // be worked out (FLOOR of a concentration) its steps cross them: said.
  void jumps_not_worked_out() {
    for (std::size_t r = 0; r < meaning_.reactions.size(); ++r) {
      const RateExpression& rate = meaning_.reactions[r].rate;
      if (!rate.depends_on_time() && !rate.reads_file_quantities()) continue;
      if (const std::string why = unknown_jumps(rate, quantity_expressions_); !why.empty())
        findings_.warning(rate_places_[r], "where this rate jumps is not worked out (" + why +
                                               "): a run's steps may cross its jumps");
    }
  }

  // A rate that reads an environment quantity named like a species (the
  // MCM's files declare H2O a species) sees the quantity: said once a name.
  void name_clashes(const RateExpression& rate, const Location& at) {
    const auto names = quantity_names();
    for (std::size_t q = 0; q < names.size(); ++q) {
      if (clash_warned_.count(q) || !rate.reads_quantity(q)) continue;
      if (!meaning_.species.find(names[q]) && !declared_.count(std::string(names[q]))) continue;
      clash_warned_.insert(q);
      std::string name(names[q]);
      findings_.warning(at, name + " is both a species and an environment quantity: the rates read the quantity (" +
                                "from the air and --rh, or --define " + name + "=...), not the species' concentration");
    }
  }

  // One term a species: "A + A" and "2 A" are both {A, 2}.
  // PROD, undeclared in a file that declares its species, is KPP's
  // placeholder product (the MCM's "O + O3 = PROD"): no species.
  void add_terms(const std::vector<WrittenTerm>& written, std::vector<Term>& terms, bool products = false) {
    for (const WrittenTerm& t : written) {
      if (products && t.name == "PROD" && !declared_.empty() && !declared_.count(t.name)) continue;
      const std::size_t s = meaning_.species.use(t.name, t.at);
      meaning_.species[s].in_complete_reaction = true;
      auto same = std::find_if(terms.begin(), terms.end(), [&](const Term& x) { return x.species == s; });
      if (same != terms.end()) same->coefficient += t.coefficient;
      else terms.push_back({s, t.coefficient});
    }
  }

  std::set<std::size_t> clash_warned_;
  std::vector<RateExpression> quantity_expressions_;  // the file's quantities', in their order
  std::vector<Location> rate_places_;                 // each reaction's rate, in their order

  void initial_values() {
    std::vector<double>& initial = meaning_.initial;
    initial.assign(meaning_.species.entries().size(), all_spec_);
    std::map<std::string, int> set_on;  // species -> line of its first value
    for (const auto& [v, x] : species_values_) {
      const auto s = meaning_.species.find(v->name);
      if (!s) {
        findings_.warning(v->name_at, filled(UNUSED_VALUE, "name", v->name));
        continue;
      }
      auto [seen, first] = set_on.emplace(v->name, v->name_at.at.line);
      if (!first)
        findings_.warning(v->name_at, filled(filled(VALUE_SET_AGAIN, "name", v->name), "line",
                                             std::to_string(seen->second)));
      initial[*s] = x;
    }
    for (double& y : initial) y *= cfactor_;
  }

  Findings& findings_;
  Meaning meaning_;
  double temperature_ = DEFAULT_TEMPERATURE;
  double cfactor_ = 1.0;
  double all_spec_ = 0.0;
  std::vector<std::pair<const ValueStatement*, double>> species_values_;
  std::map<std::string, int> tags_;  // tag -> line of its first use
  std::map<std::string, int> atoms_;  // #ATOMS -> line
  std::map<std::string, const DeclarationStatement*> declared_;  // the last declaration of each
  std::map<std::string, bool> fixed_;  // declared species -> fixed
  std::size_t complete_reactions_ = 0;
  const InlineAssignment* end_at_ = nullptr;  // the last TEND and DT of the file's #INLINE ..._INIT
  const InlineAssignment* interval_at_ = nullptr;
};

}  // namespace

Meaning check(Syntax syntax, Findings& findings) { return Checker(findings).run(std::move(syntax)); }

}  // namespace mech::detail
