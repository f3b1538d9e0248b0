/*
 * Integrates a mechanism's concentrations together with their derivatives along chosen rates and
 * initial values, by a Rosenbrock method, and turns a text list into such directions and a
 * direction back into a name. A call gathers the errors in its settings first, then resolves the
 * case's numbers, builds the rates and the model on them, reports the row at t0 if one is asked
 * for, and hands the remaining times to a stepper for the chosen method. The rates and the model
 * share the same resolved case, so it must be complete before they are built.
 */
#include "mech/sensitivity.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "mech/rate_jumps.hpp"
#include "mech/runner.hpp"
#include "mech/settings_check.hpp"
#include "mech/timed_rates.hpp"
#include "ode/linalg/linear_system.hpp"
#include "ode/sensitivity/forward_rosenbrock.hpp"
#include "ode/solver/kaps_rentrop_table.hpp"
#include "ode/solver/method_choice.hpp"
#include "ode/solver/rodas4_table.hpp"
#include "ode/solver/rodas5p_table.hpp"
#include "ode/solver/ros34pw2_table.hpp"

namespace mech {

namespace {

// The case's values as a run resolves them (Runner::resolve): the settings
// have been checked, so every name is known.
struct Case {
  double temperature = 0;
  std::vector<double> k, y, atol, fixed;
  std::vector<std::uint32_t> timed;
  Environment environment;
};

// The order matters: rate_coefficients fills k from the temperature, the rate overrides and the
// environment, and apply_fixed then works the fixed species' values into it, so c.fixed must hold
// its overrides by then. An error leaves c partly filled.
std::string resolve(const Compiled& compiled, const RunSettings& s, Case& c) {
  const Mechanism& mechanism = compiled.mechanism();
  c.temperature = s.temperature.value_or(mechanism.temperature());
  // The common tolerance goes in first and the named ones over it: 1e-3 for all and 1e-6 for one
  // species leave the others at 1e-3.
  c.atol.assign(compiled.species_count(), s.atol);
  for (const NamedValue& nv : s.atol_by_species)
    if (const auto i = mechanism.species_index(nv.name)) c.atol[*i] = nv.value;
  const auto initial = mechanism.initial_values();
  c.y.assign(initial.begin(), initial.end());
  const auto fixed = mechanism.fixed_values();
  c.fixed.assign(fixed.begin(), fixed.end());
  for (const NamedValue& nv : s.initial) {
    // A name is looked up among the integrated species first, then among the fixed ones, whose
    // values act through k and not through y.
    if (const auto i = mechanism.species_index(nv.name)) c.y[*i] = nv.value;
    else if (const auto f = mechanism.fixed_index(nv.name)) c.fixed[*f] = nv.value;
  }
  if (std::string e = make_environment(s.environment, s.definitions, c.environment); !e.empty()) return e;
  c.k.assign(compiled.reaction_count(), 0.0);
  if (std::string e = compiled.rate_coefficients(c.temperature, s.rates, c.k, c.environment); !e.empty()) return e;
  if (!c.fixed.empty()) compiled.apply_fixed(c.fixed, c.k);
  compiled.changing_reactions(c.environment, s.rates, c.timed);
  return {};
}

// The plan's linear system, for the exact Jacobian: a band or sparse J0
// with the coupling of the state's quantities as its low-rank part, as a
// run holds it; the tangent-linear stages need it exact.
ode::linalg::LinearSystem<double> system_of(std::size_t n, const LinearPlan& plan) {
  switch (plan.storage) {
    case Linear::band: return ode::linalg::LinearSystem<double>(ode::linalg::BandSystem<double>(n, plan.lower, plan.upper), plan.low_rank);
    case Linear::sparse: return ode::linalg::LinearSystem<double>(ode::linalg::SparseSystem<double>(plan.structure), plan.low_rank);
    case Linear::dense:
    case Linear::automatic: break;
  }
  return ode::linalg::LinearSystem<double>(ode::linalg::DenseSystem<double>(n));
}

// The coefficient table is a template argument, so each method has its own stepper type and the
// choice made at run time needs a switch in the caller.
template <const auto& T>
ode::sensitivity::ForwardResult integrate(SensitivityModel& model, ode::linalg::LinearSystem<double> system,
                                          const ode::sensitivity::ForwardSettings& settings, double t0,
                                          std::span<double> y, std::span<double> s, std::span<const double> times,
                                          const SensitivityRowFn& on_row) {
  ode::sensitivity::ForwardRosenbrock<T> stepper(model.size(), model.directions(), std::move(system));
  return stepper.integrate(model, settings, t0, y, s, times,
                           [&](std::size_t, double t, std::span<const double> row, std::span<const double> sens) {
                             // The stepper is asked for its integral only when an integrand was
                             // set; otherwise the row carries an empty span.
                             const std::span<const double> integral =
                                 settings.integrand ? stepper.integral() : std::span<const double>();
                             // Without a callback the answer is true, which lets the integration
                             // go on.
                             return on_row ? on_row(t, row, sens, integral) : true;
                           });
}

}  // namespace

SensitivityResult forward_sensitivities(const Compiled& compiled, const RunSettings& settings,
                                        const SensitivityRequest& request, const SensitivityRowFn& on_row) {
  SensitivityResult result;
  result.t_reached = settings.t0;
  result.errors = messages(check_settings(compiled, settings));
  // Settled before the test below, so that the test sees the method that would really run.
  const ode::Method method = ode::detail::choose_method(settings.method, settings.rtol);
  if (method == ode::Method::cash_karp)
    result.errors.push_back("sensitivities are the tangent-linear of a Rosenbrock method: cash_karp has none");
  const std::size_t n = compiled.species_count();
  // The bound depends on the kind: with 5 reactions and 3 species, index 4 is good for a rate but
  // not for an initial value.
  for (const SensitivityDirection& d : request.directions)
    if (d.index >= (d.kind == SensitivityDirection::Kind::rate ? compiled.reaction_count() : n))
      result.errors.push_back("a direction names no reaction or species of the mechanism");
  if (request.integral_of && *request.integral_of >= n) result.errors.push_back("the integral names no species of the mechanism");
  const LinearPlan plan = plan_linear(compiled, settings.linear, Weigh::candidates);
  if (!plan.refusal.empty()) result.errors.push_back(plan.refusal);
  Case c;
  // resolve takes every name as known, so it runs only when nothing has been found wrong so far.
  if (result.errors.empty())
    if (std::string e = resolve(compiled, settings, c); !e.empty()) result.errors.push_back(e);
  if (!result.errors.empty()) {
    result.status = ode::Status::bad_argument;
    return result;
  }

  const RateContext context{c.temperature, compiled.mechanism().cfactor()};
  TimedRates rates(compiled, c.k, c.timed, context, c.fixed, &c.environment);
  const ParameterTerms terms(compiled);
  SensitivityModel model(terms, rates, c.timed, context, c.fixed, &c.environment, request.directions);
  // Holds n values for each direction: 4 directions over 10 species take 40.
  std::vector<double> s(request.directions.size() * n);
  model.initial_sensitivities(c.y, s);

  std::span<const double> times(settings.times);
  // The row at t0 is answered from the initial values and taken off the list. With t0 = 0 and
  // times 0, 10, 20, one row is counted here, and the stepper gets 10 and 20, whose outputs are
  // added to it below.
  if (times.front() == settings.t0) {
    result.rows = 1;
    // Nothing has been integrated at t0, so the integral and its derivative along each direction
    // are zero: 4 directions give 5 zeros. Without an integral the vector is empty, as the later
    // rows' span is.
    const std::vector<double> none(request.integral_of ? 1 + request.directions.size() : 0, 0.0);
    if (on_row && !on_row(settings.t0, c.y, s, none)) {
      result.status = ode::Status::observer_stop;
      return result;
    }
    times = times.subspan(1);
  }
  ode::sensitivity::ForwardSettings forward;
  forward.rtol = settings.rtol;
  forward.atol = c.atol;
  // With no reaction changing in time, the right-hand side does not depend on t.
  forward.autonomous = c.timed.empty();
  forward.sensitivities_in_error_test = request.in_error_test;
  forward.max_steps = settings.max_steps;
  forward.first_step = settings.first_step;
  forward.integrand = request.integral_of;
  // Steps end at SUN's kinks and at the jumps of rates of time, as a run's do.
  std::vector<double> kinks, stops;
  const auto reactions = compiled.mechanism().reactions();
  if (std::any_of(c.timed.begin(), c.timed.end(), [&](std::uint32_t r) { return reactions[r].rate.reads_sun(); }))
    sun_kinks(settings.t0, settings.times.back(), kinks);
  const TimeJumps jumps = rate_jumps(compiled, c.timed, c.environment, c.temperature, settings.t0, settings.times.back());
  // set_union relies on both lists being in ascending order and keeps a time found in both once:
  // kinks 5, 20 and jumps 10, 20 give stops 5, 10, 20.
  std::set_union(kinks.begin(), kinks.end(), jumps.times.begin(), jumps.times.end(), std::back_inserter(stops));
  forward.stops = stops;
  const auto start = std::chrono::steady_clock::now();
  // Built after the clock starts, so its cost counts as wall time; the one case that runs takes it
  // over by move.
  ode::linalg::LinearSystem<double> system = system_of(n, plan);
  ode::sensitivity::ForwardResult r;
  switch (method) {
    case ode::Method::rodas4: r = integrate<ode::rodas4_table>(model, std::move(system), forward, settings.t0, c.y, s, times, on_row); break;
    case ode::Method::kaps_rentrop: r = integrate<ode::kaps_rentrop_table>(model, std::move(system), forward, settings.t0, c.y, s, times, on_row); break;
    case ode::Method::ros34pw2: r = integrate<ode::ros34pw2_table>(model, std::move(system), forward, settings.t0, c.y, s, times, on_row); break;
    // cash_karp was turned away above, so it cannot fall through to this table.
    default: r = integrate<ode::rodas5p_table>(model, std::move(system), forward, settings.t0, c.y, s, times, on_row); break;
  }
  result.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.status = rates.failure().happened && r.status == ode::Status::non_finite ? ode::Status::non_finite : r.status;
  result.t_reached = r.t;
  result.rows += r.outputs;
  result.steps = r.steps;
  result.rejected = r.rejected;
  return result;
}

// Replaces whatever out held. The words rates, init and all count only as the whole list; inside a
// comma-separated list they are looked up as tags. On an error, out keeps the directions parsed
// before the bad tag.
std::string parse_directions(const Compiled& compiled, std::string_view list, std::vector<SensitivityDirection>& out) {
  out.clear();
  const auto reactions = compiled.mechanism().reactions();
  const auto add_rates = [&] {
    for (std::size_t r = 0; r < reactions.size(); ++r) out.push_back({SensitivityDirection::Kind::rate, r});
  };
  const auto add_initial = [&] {
    for (std::size_t i = 0; i < compiled.species_count(); ++i) out.push_back({SensitivityDirection::Kind::initial, i});
  };
  if (list == "rates" || list == "all") add_rates();
  if (list == "init" || list == "all") add_initial();
  // The keywords return even when they added nothing, so "rates" on a mechanism without reactions
  // gives an empty list and not an unknown tag.
  if (!out.empty() || list == "rates" || list == "init" || list == "all") return {};
  std::size_t from = 0;
  // The test is <= so that an empty last piece is seen: "A," has size 2, and the pass from 2 meets
  // an empty tag and is refused, while "A" ends with from at 2, past its size of 1.
  while (from <= list.size()) {
    const std::size_t comma = std::min(list.find(',', from), list.size());
    const std::string_view tag = list.substr(from, comma - from);
    // If several reactions share a tag, the first one is taken.
    const auto found = std::find_if(reactions.begin(), reactions.end(), [&](const Reaction& r) { return r.tag == tag; });
    if (tag.empty() || found == reactions.end())
      return "no reaction tagged <" + std::string(tag) + "> (--wrt takes tags separated by commas, rates, init or all)";
    out.push_back({SensitivityDirection::Kind::rate, static_cast<std::size_t>(found - reactions.begin())});
    from = comma + 1;
  }
  return {};
}

std::string direction_name(const Compiled& compiled, const SensitivityDirection& d) {
  const Mechanism& m = compiled.mechanism();
  if (d.kind == SensitivityDirection::Kind::initial) return "init(" + m.species()[d.index] + ")";
  const std::string& tag = m.reactions()[d.index].tag;
  if (!tag.empty()) return tag;
  // Appended, not "#" + a temporary: g++ -O3 warns of that sum.
  std::string name = "#";
  // Untagged reactions are numbered from 1 here, though d.index counts from 0: index 0 gives "#1".
  name += std::to_string(d.index + 1);
  return name;
}

}  // namespace mech
