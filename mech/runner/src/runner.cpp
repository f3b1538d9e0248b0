#include "mech/runner.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <optional>

#include "mech/multipliers.hpp"
#include "mech/problem.hpp"
#include "mech/rate_jumps.hpp"
#include "ode/linalg/low_rank_update.hpp"
#include "ode/linalg/sparse_lu.hpp"
#include "ode/linalg/storage_choice.hpp"
#include "number_text.hpp"
#include "mech/run_settings.hpp"
#include "mech/settings_check.hpp"

namespace mech {

namespace {

// Sets values[index of name] for every named value (fixed[...] for a
// fixed species); "" or the first problem.
std::string apply_named(const Mechanism& mechanism, std::span<const NamedValue> named, std::vector<double>& values,
                        Setting which, std::vector<double>* fixed = nullptr) {
  for (const NamedValue& nv : named) {
    if (std::string e = species_value_problem(mechanism, nv, which); !e.empty()) return e;
    if (const auto s = mechanism.species_index(nv.name)) values[*s] = nv.value;
    else if (fixed) (*fixed)[*mechanism.fixed_index(nv.name)] = nv.value;
  }
  return {};
}

// The solver with the plan's storage.
ode::Solver<double> make_solver(std::size_t n, const LinearPlan& plan, ode::Method method) {
  // A refused plan's solver runs nothing: the narrowest storage keeps it small.
  if (!plan.refusal.empty()) return ode::Solver<double>(n, method, ode::Band{0, 0});
  const ode::LowRank low_rank{plan.low_rank};
  switch (plan.storage) {
    case Linear::band: return ode::Solver<double>(n, method, ode::Band{plan.lower, plan.upper}, low_rank);
    case Linear::sparse: return ode::Solver<double>(n, method, ode::Sparse(plan.structure), low_rank);
    case Linear::dense:
    case Linear::automatic: break;
  }
  return ode::Solver<double>(n, method);
}

// Where the plan's solver keeps each entry of J: asked of its linear
// system, which alone knows its layout.
ode::linalg::EntryMap plan_entries(std::size_t n, const LinearPlan& plan) {
  if (!plan.refusal.empty()) return ode::linalg::BandSystem<double>(n, 0, 0).entries();
  const std::size_t low_rank = plan.low_rank;
  switch (plan.storage) {
    case Linear::band: return ode::linalg::BandSystem<double>(n, plan.lower, plan.upper).entries().with_low_rank(low_rank);
    case Linear::sparse: return ode::linalg::SparseSystem<double>(plan.structure).entries().with_low_rank(low_rank);
    case Linear::dense:
    case Linear::automatic: break;
  }
  return ode::linalg::DenseSystem<double>(n).entries();
}

}  // namespace

LinearPlan plan_linear(std::size_t n, std::span<const JacobianPosition> pattern, Linear requested, Weigh weigh) {
  LinearPlan plan;
  for (const JacobianPosition& p : pattern) {
    plan.lower = std::max(plan.lower, static_cast<int>(p.row) - static_cast<int>(p.column));
    plan.upper = std::max(plan.upper, static_cast<int>(p.column) - static_cast<int>(p.row));
  }
  // Below AUTOMATIC_MIN_SPECIES the dense storage is the only candidate.
  const bool alternatives = requested == Linear::automatic && n >= AUTOMATIC_MIN_SPECIES;
  // The ordering, fill and schedule of the sparse LU, made only when it may
  // be used or is to be reported; a state without components has none.
  // A structure beyond the limit is not stored: its bytes are kept instead.
  std::optional<ode::linalg::StorageCost> sparse;
  std::size_t sparse_needed = 0;
  if (n > 0 && (requested == Linear::sparse || alternatives || weigh != Weigh::candidates)) {
    const ode::Sparse positions(pattern);
    using Keep = ode::linalg::SparseLu::Keep;
    plan.structure = std::make_shared<const ode::linalg::SparseLu>(
        ode::linalg::SparsePattern(n, positions.pattern.data(), positions.pattern.size()), std::vector<std::uint32_t>{},
        LINEAR_MEMORY_LIMIT, weigh == Weigh::report ? Keep::counts : Keep::schedule);
    plan.nonzeros = plan.structure->pattern().entries();
    plan.factor_entries = plan.structure->factor_entries();
    plan.updates = plan.structure->updates();
    plan.counts_exact = plan.structure->counts_exact();
    if (plan.structure->fits()) {
      sparse = ode::linalg::SparseSystem<double>(plan.structure).cost();
    } else {
      sparse_needed = plan.structure->bytes_needed();
      plan.structure.reset();
    }
  }
  plan.storage = requested;
  if (requested == Linear::automatic)
    plan.storage = alternatives ? ode::linalg::choose_storage(n, ode::linalg::BandWidths{plan.lower, plan.upper}, sparse,
                                                              LINEAR_MEMORY_LIMIT)
                                : Linear::dense;
  switch (plan.storage) {
    case Linear::band: plan.bytes = ode::linalg::BandSystem<double>(n, plan.lower, plan.upper).cost().bytes; break;
    case Linear::sparse: plan.bytes = sparse ? sparse->bytes : sparse_needed; break;
    case Linear::dense:
    case Linear::automatic: plan.bytes = ode::linalg::DenseSystem<double>(n).cost().bytes; break;
  }
  if (plan.bytes > LINEAR_MEMORY_LIMIT || (plan.storage == Linear::sparse && !sparse && n > 0)) {
    char text[200];
    // A sparse LU refused before its fill was walked to the end is known
    // only by the bound it was refused by.
    const bool bound = plan.storage == Linear::sparse && !plan.counts_exact;
    std::snprintf(text, sizeof text, "the %s Jacobian and its LU of %zu species would need %s%.1f GB of memory, more than the %.0f GB a run may use",
                  linear_name(plan.storage), n, bound ? "up to " : "", static_cast<double>(plan.bytes) / 1e9,
                  static_cast<double>(LINEAR_MEMORY_LIMIT) / 1e9);
    plan.refusal = text;
  }
  // A plan that runs keeps no structure it will not use; a report, none.
  if ((weigh == Weigh::candidates && plan.storage != Linear::sparse) || weigh == Weigh::report) plan.structure.reset();
  return plan;
}

LinearPlan plan_linear(const Compiled& compiled, Linear requested, Weigh weigh) {
  LinearPlan plan = plan_linear(compiled.species_count(), compiled.jacobian_pattern(), requested, weigh);
  // The dense storage holds the coupling's columns among J's entries; the
  // band and the sparse LU of the mechanism's own pattern take it as the
  // low-rank part, which costs a few solves and dot products where the
  // columns would fill the band or the pattern.
  if (plan.storage == Linear::band || plan.storage == Linear::sparse) {
    plan.low_rank = compiled.coupling_rank();
    const ode::linalg::LowRankTerms<double> terms(compiled.species_count(), plan.low_rank);
    plan.bytes += (2 * terms.term_size() + terms.work_size()) * sizeof(double) + terms.pivot_count() * sizeof(int);
  }
  return plan;
}

Runner::Runner(const Compiled& compiled, const RunSettings& shared, std::span<const ConservedTotal> totals)
    : compiled_(compiled),
      shared_(shared),
      totals_(totals),
      model_(compiled),
      linear_(plan_linear(compiled, shared.linear, Weigh::candidates)),
      solver_(make_solver(model_.size(), linear_, shared.method)),
      k_(compiled.reaction_count()),
      y_(model_.size()),
      atol_(model_.size()),
      fixed_(compiled.mechanism().fixed_species().size()),
      multipliers_(compiled.reaction_count(), 1.0),
      drift_(totals.size()) {
  model_.use_storage(plan_entries(model_.size(), linear_));
  timed_.reserve(compiled.reaction_count());
  every_species_.resize(model_.size());
  std::iota(every_species_.begin(), every_species_.end(), std::size_t{0});
  // The shared settings' quantities, made once: a case allocates nothing.
  environment_problem_ = make_environment(shared.environment, shared.definitions, environment_);
  // The rates' jumps over the run's times, worked out once for every case
  // (a case's own rate values only make some of them needless); a case at
  // another temperature works them out again only if TEMP moves them.
  if (environment_problem_.empty() && !shared.times.empty()) {
    compiled.changing_reactions(environment_, shared.rates, may_change_);
    jumps_temperature_ = shared.temperature.value_or(compiled.mechanism().temperature());
    jumps_ = rate_jumps(compiled, may_change_, environment_, jumps_temperature_, shared.t0, shared.times.back());
  }
}

std::string Runner::resolve(const CaseSettings& c) {
  const Mechanism& mechanism = compiled_.mechanism();
  temperature_ = c.temperature.value_or(shared_.temperature.value_or(mechanism.temperature()));
  rtol_ = c.rtol.value_or(shared_.rtol);
  if (std::string e = rtol_problem(rtol_); !e.empty()) return e;

  const double atol = c.atol.value_or(shared_.atol);
  if (std::string e = atol_problem(atol); !e.empty()) return e;
  std::fill(atol_.begin(), atol_.end(), atol);
  if (auto e = apply_named(mechanism, shared_.atol_by_species, atol_, Setting::atol); !e.empty()) return e;
  if (auto e = apply_named(mechanism, c.atol_by_species, atol_, Setting::atol); !e.empty()) return e;

  const auto initial = mechanism.initial_values();
  std::copy(initial.begin(), initial.end(), y_.begin());
  const auto fixed = mechanism.fixed_values();
  std::copy(fixed.begin(), fixed.end(), fixed_.begin());
  if (auto e = apply_named(mechanism, shared_.initial, y_, Setting::initial, &fixed_); !e.empty()) return e;
  if (auto e = apply_named(mechanism, c.initial, y_, Setting::initial, &fixed_); !e.empty()) return e;

  // Later overrides of a tag win: the case's come after the shared ones.
  // Assigned element by element, so that a case with as many overrides as
  // the one before reuses their tags' storage.
  rates_.resize(shared_.rates.size() + c.rates.size());
  std::copy(shared_.rates.begin(), shared_.rates.end(), rates_.begin());
  std::copy(c.rates.begin(), c.rates.end(), rates_.begin() + static_cast<std::ptrdiff_t>(shared_.rates.size()));
  if (!environment_problem_.empty()) return environment_problem_;
  if (std::string e = compiled_.rate_coefficients(temperature_, rates_, k_, environment_); !e.empty()) return e;
  if (!fixed_.empty()) compiled_.apply_fixed(fixed_, k_);
  // Without multipliers the coefficients are not touched again.
  scaled_ = !shared_.multipliers.empty() || !c.multipliers.empty();
  if (scaled_) {
    std::fill(multipliers_.begin(), multipliers_.end(), 1.0);
    if (auto e = apply_multipliers(mechanism, shared_.multipliers, multipliers_); !e.empty()) return e;
    if (auto e = apply_multipliers(mechanism, c.multipliers, multipliers_); !e.empty()) return e;
    model_.scale_rates(multipliers_, k_);
  }
  // A rate given a value for the case is constant, whatever its expression.
  compiled_.changing_reactions(environment_, rates_, timed_);
  return {};
}

template <class Problem>
void Runner::integrate(const Problem& problem, const ode::Settings<double>& settings, std::span<const double> times,
                       std::span<double> later, const RowFn& on_row, const StepFn& on_step, const TimedRates* rates) {
  const std::span<double> y(y_);
  if (!on_row && !on_step && totals_.empty() && !rates) {
    result_ = solver_.integrate(problem, shared_.t0, y, times, later, settings);
    return;
  }
  result_ = solver_.integrate(problem, shared_.t0, y, times, later, settings,
                              [&](std::size_t, double t, std::span<const double> row) {
                                track(row);
                                return on_row ? on_row(t, row) : true;
                              },
                              [&](const ode::StepView<double>& step) {
                                if (on_step) on_step(step.t());
                                return !(rates && rates->failure().happened);
                              });
}

void Runner::report_rate_failure(TimedRates& rates) {
  // The step that saw the failure was not taken: every rate was good at
  // the last time the solver reached, so the failure lies after it.
  if (rates.failure().time > result_.t) rates.locate_failure(result_.t, rates.failure().time);
  const TimedRates::Failure& f = rates.failure();
  result_.status = ode::Status::non_finite;
  std::snprintf(result_.message.data(), result_.message.size(),
                "rate coefficient of the %s is %s at TIME = %.10g s; it must be non-negative and finite",
                compiled_.reaction_place(f.reaction).c_str(), detail::number_text(f.value).c_str(), f.time);
}

void Runner::track(std::span<const double> state) {
  for (std::size_t c = 0; c < totals_.size(); ++c) {
    const double initial = drift_[c].initial;
    const double change = std::fabs(totals_[c].value(state) - initial);
    const double drift = initial != 0 ? change / std::fabs(initial) : change;
    if (drift > drift_[c].largest || std::isnan(drift)) drift_[c].largest = drift;
  }
}

Outcome Runner::run(const CaseSettings& c, std::span<double> states, const RowFn& on_row, const StepFn& on_step) {
  Outcome out;
  result_ = {};
  result_.t = out.t_reached = shared_.t0;
  wall_seconds_ = 0;
  std::fill(drift_.begin(), drift_.end(), Drift{});
  std::string error = shared_.times.empty() ? "no output times" : !linear_.refusal.empty() ? linear_.refusal : resolve(c);
  if (!error.empty()) {
    result_.status = out.status = ode::Status::bad_argument;
    std::snprintf(result_.message.data(), result_.message.size(), "%s", error.c_str());
    out.message = std::move(error);
    return out;
  }
  for (std::size_t t = 0; t < totals_.size(); ++t) drift_[t].initial = totals_[t].value(y_);

  const std::size_t n = model_.size();
  const std::span<const double> times(shared_.times);
  // A row at t0 itself is the initial state; the solver gets the rest.
  std::size_t first = 0;
  if (times.front() == shared_.t0) {
    first = out.rows = 1;
    if (!states.empty()) std::copy(y_.begin(), y_.end(), states.begin());
    track(y_);
    if (on_row && !on_row(shared_.t0, y_)) {
      result_.status = out.status = ode::Status::observer_stop;
      return out;
    }
  }
  if (first == times.size()) return out;

  ode::Settings<double> settings;
  settings.rtol = rtol_;
  settings.atol_each = atol_;
  settings.first_step = shared_.first_step;
  settings.max_steps = shared_.max_steps;
  settings.constant = model_.constant_components();
  if (shared_.non_negative) settings.non_negative = every_species_;
  const std::span<double> later = states.empty() ? states : states.subspan(first * n);

  const auto start = std::chrono::steady_clock::now();
  if (timed_.empty()) {
    settings.autonomous = true;
    integrate(ode::Problem{ModelRhs{&model_, k_}, ModelJacobian{&model_, k_}}, settings, times.subspan(first), later,
              on_row, on_step, nullptr);
  } else {
    // The rates change with time, so f does: the solver forms df/dt.
    TimedRates rates(compiled_, k_, timed_, RateContext{temperature_, compiled_.mechanism().cfactor()}, fixed_,
                     &environment_, scaled_ ? std::span<const double>(multipliers_) : std::span<const double>{});
    settings.autonomous = false;
    // A step that straddled sunrise or sunset would interpolate its rows
    // across the kink of SUN, one across a jump of a rate (FLOOR of TIME)
    // would meet it in its error test; steps end at both instead.
    const auto reactions = compiled_.mechanism().reactions();
    kinks_.clear();
    if (std::any_of(timed_.begin(), timed_.end(), [&](std::uint32_t r) { return reactions[r].rate.reads_sun(); }))
      sun_kinks(shared_.t0, times.back(), kinks_);
    if (jumps_.of_temperature && temperature_ != jumps_temperature_) {
      jumps_temperature_ = temperature_;
      jumps_ = rate_jumps(compiled_, may_change_, environment_, temperature_, shared_.t0, times.back());
    }
    stops_.resize(kinks_.size() + jumps_.times.size());
    stops_.erase(std::set_union(kinks_.begin(), kinks_.end(), jumps_.times.begin(), jumps_.times.end(), stops_.begin()),
                 stops_.end());
    settings.stops = stops_;
    integrate(ode::Problem{TimedRhs{&rates, &model_}, TimedJacobian{&rates}}, settings, times.subspan(first), later, on_row,
              on_step, &rates);
    if (rates.failure().happened) report_rate_failure(rates);
  }
  wall_seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.status = result_.status;
  out.message = result_.message.data();
  out.t_reached = result_.t;
  out.rows = first + result_.outputs;
  out.stats = result_.stats;
  return out;
}

}  // namespace mech
