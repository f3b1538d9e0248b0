#include "mech/runner.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "mech/problem.hpp"
#include "ode/linalg/sparse_lu.hpp"
#include "number_text.hpp"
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

std::size_t dense_bytes(std::size_t n) { return 2 * n * n * sizeof(double); }

// The solver with the plan's storage.
ode::Solver<double> make_solver(const Compiled& compiled, const LinearPlan& plan, ode::Method method) {
  const std::size_t n = compiled.species_count();
  switch (plan.storage) {
    case Linear::band: return ode::Solver<double>(n, method, ode::Band{plan.lower, plan.upper});
    case Linear::sparse: return ode::Solver<double>(n, method, ode::Sparse(plan.structure));
    case Linear::dense:
    case Linear::automatic: break;
  }
  return ode::Solver<double>(n, method);
}

}  // namespace

LinearPlan plan_linear(const Compiled& compiled, Linear requested) {
  const std::size_t n = compiled.species_count();
  LinearPlan plan;
  for (const JacobianPosition& p : compiled.jacobian_pattern()) {
    plan.lower = std::max(plan.lower, static_cast<int>(p.row) - static_cast<int>(p.column));
    plan.upper = std::max(plan.upper, static_cast<int>(p.column) - static_cast<int>(p.row));
  }
  // The structure the sparse solver would make; a mechanism without species has none.
  std::size_t sparse_bytes = 0;
  if (n > 0) {
    const ode::Sparse sparse(compiled.jacobian_pattern());
    plan.structure = std::make_shared<const ode::linalg::SparseLu>(
        ode::linalg::SparsePattern(n, sparse.pattern.data(), sparse.pattern.size()));
    const ode::linalg::SparseLu& lu = *plan.structure;
    plan.nonzeros = lu.pattern().entries();
    plan.factor_entries = lu.factor_entries();
    plan.updates = lu.updates();
    sparse_bytes = (plan.nonzeros + plan.factor_entries + lu.work_size()) * sizeof(double);
  }
  const auto l = static_cast<std::size_t>(plan.lower), u = static_cast<std::size_t>(plan.upper);
  // The band's J and its factors, room for the pivots' fill (ode/linalg/band_system.hpp).
  const std::size_t band_bytes = ((l + u + 1) + (2 * l + u + 1)) * n * sizeof(double);

  plan.storage = requested;
  if (requested == Linear::automatic) {
    plan.storage = Linear::dense;
    if (n >= AUTOMATIC_MIN_SPECIES) {
      const double nd = static_cast<double>(n);
      const double dense_cost = nd * nd * nd / 3;
      const double band_cost = 2 * l + u + 1 <= n ? nd * static_cast<double>(l) * static_cast<double>(l + u) : dense_cost;
      const double sparse_cost = SPARSE_UPDATE_COST * static_cast<double>(plan.updates);
      if (band_cost < dense_cost && band_cost <= sparse_cost) plan.storage = Linear::band;
      else if (sparse_cost < dense_cost) plan.storage = Linear::sparse;
    }
  }
  plan.bytes = plan.storage == Linear::band ? band_bytes : plan.storage == Linear::sparse ? sparse_bytes : dense_bytes(n);
  return plan;
}

Runner::Runner(const Compiled& compiled, const RunSettings& shared, std::span<const ConservedTotal> totals)
    : compiled_(compiled),
      shared_(shared),
      totals_(totals),
      linear_(plan_linear(compiled, shared.linear)),
      solver_(make_solver(compiled, linear_, shared.method)),
      k_(compiled.reaction_count()),
      y_(compiled.species_count()),
      atol_(compiled.species_count()),
      fixed_(compiled.mechanism().fixed_species().size()),
      drift_(totals.size()) {
  timed_.reserve(compiled.reaction_count());
  every_species_.resize(compiled.species_count());
  std::iota(every_species_.begin(), every_species_.end(), std::size_t{0});
  // The shared settings' quantities, made once: a case allocates nothing.
  environment_problem_ = make_environment(shared.environment, shared.definitions, environment_);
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
  // A rate given a value for the case is constant, whatever its expression.
  timed_.clear();
  // A quantity defined by an expression of time makes every rate that
  // reads quantities change with time.
  const bool timed_quantities = environment_.time_dependent_definitions();
  for (std::uint32_t r = 0; r < compiled_.reaction_count(); ++r)
    if ((std::binary_search(compiled_.time_dependent().begin(), compiled_.time_dependent().end(), r) ||
         compiled_.is_state_dependent(r) ||
         (timed_quantities && mechanism.reactions()[r].rate.reads_quantities())) &&
        std::none_of(rates_.begin(), rates_.end(), [&](const RateOverride& o) { return mechanism.reaction_index(o.tag) == r; }))
      timed_.push_back(r);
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
  std::string error = shared_.times.empty() ? "no output times" : resolve(c);
  if (!error.empty()) {
    result_.status = out.status = ode::Status::bad_argument;
    std::snprintf(result_.message.data(), result_.message.size(), "%s", error.c_str());
    out.message = std::move(error);
    return out;
  }
  for (std::size_t t = 0; t < totals_.size(); ++t) drift_[t].initial = totals_[t].value(y_);

  const std::size_t n = compiled_.species_count();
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
  settings.constant = compiled_.constant_species();
  if (shared_.non_negative) settings.non_negative = every_species_;
  const std::span<double> later = states.empty() ? states : states.subspan(first * n);

  const auto start = std::chrono::steady_clock::now();
  if (timed_.empty()) {
    settings.autonomous = true;
    integrate(ode::Problem{Rhs{&compiled_, k_}, Jacobian{&compiled_, k_}}, settings, times.subspan(first), later,
              on_row, on_step, nullptr);
  } else {
    // The rates change with time, so f does: the solver forms df/dt.
    TimedRates rates(compiled_, k_, timed_, RateContext{temperature_, compiled_.mechanism().cfactor()}, fixed_,
                     &environment_);
    settings.autonomous = false;
    // A step that straddled sunrise or sunset would interpolate its rows
    // across the kink of SUN; steps end there instead.
    const auto reactions = compiled_.mechanism().reactions();
    if (std::any_of(timed_.begin(), timed_.end(), [&](std::uint32_t r) { return reactions[r].rate.reads_sun(); })) {
      sun_kinks(shared_.t0, times.back(), stops_);
      settings.stops = stops_;
    }
    integrate(ode::Problem{TimedRhs{&rates}, TimedJacobian{&rates}}, settings, times.subspan(first), later, on_row,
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
