#include "mech/settings_check.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "mech/environment.hpp"
#include "mech/multipliers.hpp"
#include "mech/rate_laws.hpp"
#include "number_text.hpp"
#include "photolysis_numbers.hpp"

namespace mech {

namespace {

using detail::number_text;

bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

// Whether the run gives reaction r's rate (--rate): then the file's is not read.
bool given(const Mechanism& m, const RunSettings& s, std::size_t r) {
  for (const RateOverride& o : s.rates)
    if (m.reaction_index(o.tag) == r) return true;
  return false;
}

std::string_view trimmed(std::string_view name) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  return name;
}

void check_times(const RunSettings& s, std::vector<BadSetting>& out) {
  if (!std::isfinite(s.t0)) out.push_back({Setting::t0, "the start time must be finite"});
  if (s.times.empty()) out.push_back({Setting::times, "no output times"});
  for (std::size_t i = 0; i < s.times.size(); ++i) {
    const double t = s.times[i];
    std::string problem;
    if (!std::isfinite(t))
      problem = "output time " + number_text(t) + " is not finite";
    else if (t < s.t0)
      problem = "output time " + number_text(t) + " is before the start time " + number_text(s.t0);
    else if (i > 0 && !(t > s.times[i - 1]))
      problem = "output times must increase: " + number_text(t) + " after " + number_text(s.times[i - 1]);
    if (problem.empty()) continue;
    out.push_back({Setting::times, std::move(problem)});
    break;
  }
}

// A quantity defined by the run is a number at the start (acos(2) is not):
// the rates that read it would be no numbers, or J's taken for night.
std::string definitions_problem(const Mechanism& m, const RunSettings& s, double temperature,
                                const Environment& environment) {
  if ((environment.definitions.empty() && environment.photolysis.empty()) || !positive_finite(temperature)) return {};
  double values[MAX_QUANTITIES];
  environment_values(RateContext{temperature, m.cfactor(), s.t0}, environment, values);
  for (const QuantityText& d : s.definitions) {
    const std::string_view name = trimmed(d.name);
    double value = 0;
    if (const auto q = find_quantity(name)) value = values[*q];
    else if (const auto j = detail::photolysis_definition_number(name)) value = *detail::defined_photolysis(values, *j);
    if (!std::isfinite(value))
      return "definition of " + std::string(name) + " = " + d.expression + " is " + number_text(value) +
             " at TIME = " + number_text(s.t0);
  }
  return {};
}

// A rate that changes with time is a number at the start (one of the
// state is the integration's to judge): J(57) of a number the MCM lacks
// and the run does not give is none at any time, so the run would stop at
// its first step with a row written.
std::string timed_rates_problem(const Compiled& compiled, const RunSettings& s, double temperature,
                                const Environment& environment) {
  const Mechanism& m = compiled.mechanism();
  const auto reactions = m.reactions();
  double quantities[MAX_QUANTITIES];
  RateContext context{temperature, m.cfactor(), s.t0};
  compiled.quantities(context, environment, nullptr, quantities);
  context.quantities = quantities;
  const auto j = find_rate_law("J");
  for (std::size_t r = 0; r < reactions.size(); ++r) {
    if (!reactions[r].rate.depends_on_time() || compiled.is_state_dependent(r) || given(m, s, r)) continue;
    const double k = reactions[r].rate.evaluate(context);
    if (!std::isnan(k)) continue;
    std::string message = "rate coefficient of the " + compiled.reaction_place(r) + " is nan at TIME = " + number_text(s.t0);
    if (j && reactions[r].rate.calls(*j))
      message += ": a photolysis number it reads is neither the MCM's nor given (--define J<number>=EXPR)";
    return message;
  }
  return {};
}

// The coefficients come from the temperature and the overrides together;
// their first problem is blamed on the overrides when one of them is at
// fault (an unknown tag, or the first bad coefficient is one given), else
// on the temperature. A given rate must itself be positive and finite.
void check_coefficients(const Compiled& compiled, const RunSettings& s, std::vector<BadSetting>& out) {
  const Mechanism& m = compiled.mechanism();
  const double temperature = s.temperature.value_or(m.temperature());
  Environment environment;
  if (std::string e = make_environment(s.environment, s.definitions, environment); !e.empty()) {
    out.push_back({Setting::environment, std::move(e)});
    return;
  }
  if (std::string e = definitions_problem(m, s, temperature, environment); !e.empty()) {
    out.push_back({Setting::environment, std::move(e)});
    return;
  }
  std::vector<double> k(compiled.reaction_count());
  std::string problem = compiled.rate_coefficients(temperature, s.rates, k, environment);
  if (problem.empty()) {
    if (std::string e = timed_rates_problem(compiled, s, temperature, environment); !e.empty())
      out.push_back({Setting::environment, std::move(e)});
    return;
  }
  Setting blamed = Setting::temperature;
  if (positive_finite(temperature)) {
    std::size_t first_bad = k.size();
    for (std::size_t r = 0; r < k.size() && first_bad == k.size(); ++r)
      if (!positive_finite(k[r])) first_bad = r;
    for (const RateOverride& o : s.rates) {
      const auto r = m.reaction_index(o.tag);
      if (!r || *r == first_bad || !positive_finite(o.value)) blamed = Setting::rates;
    }
  }
  out.push_back({blamed, std::move(problem)});
}

}  // namespace

const char* linear_name(Linear linear) {
  switch (linear) {
    case Linear::dense: return "dense";
    case Linear::band: return "band";
    case Linear::sparse: return "sparse";
    case Linear::automatic: return "auto";
  }
  return "?";
}

bool linear_from_name(std::string_view name, Linear& linear) {
  for (const Linear l : {Linear::dense, Linear::band, Linear::sparse, Linear::automatic})
    if (name == linear_name(l)) {
      linear = l;
      return true;
    }
  return false;
}

const char* setting_name(Setting setting) {
  switch (setting) {
    case Setting::t0: return "t0";
    case Setting::times: return "times";
    case Setting::rtol: return "rtol";
    case Setting::atol: return "atol";
    case Setting::initial: return "initial";
    case Setting::rates: return "rates";
    case Setting::temperature: return "temperature";
    case Setting::first_step: return "first_step";
    case Setting::max_steps: return "max_steps";
    case Setting::threads: return "threads";
    case Setting::environment: return "environment";
    case Setting::multipliers: return "multipliers";
  }
  return "?";
}

std::string setting_rule(Setting setting) {
  switch (setting) {
    case Setting::t0: return "finite";
    case Setting::times: return "finite, strictly increasing, none before t0, at least one";
    case Setting::rtol: return "at least " + number_text(MIN_RTOL) + " and below 1";
    case Setting::atol: return "positive and finite, for every species of the mechanism";
    case Setting::initial: return "finite and not negative, for species of the mechanism";
    case Setting::rates: return "positive and finite, for tags of the mechanism's reactions";
    case Setting::temperature: return "one at which every rate coefficient is positive and finite";
    case Setting::first_step: return "finite and not negative (0: estimated from the model)";
    case Setting::max_steps: return "at least 1";
    case Setting::threads: return "a whole number from 1 to " + std::to_string(MAX_THREADS);
    case Setting::environment:
      return "pressure positive, humidity 0 to 100 %, latitude -90 to 90, definitions of known quantities";
    case Setting::multipliers: return "finite and not negative, for tags or globs that match some reaction's tag";
  }
  return "?";
}

std::string rtol_problem(double rtol) {
  if (!positive_finite(rtol) || rtol >= 1) return "rtol must be in (0, 1), found " + number_text(rtol);
  if (rtol < MIN_RTOL) return "rtol must be at least " + number_text(MIN_RTOL) + ", found " + number_text(rtol);
  return {};
}

std::string atol_problem(double atol) {
  if (!positive_finite(atol)) return "atol must be positive and finite, found " + number_text(atol);
  return {};
}

// The runner calls this for every named value of every case: the message
// is made only when there is a problem, so that a good value costs no
// allocation.
std::string species_value_problem(const Mechanism& mechanism, const NamedValue& v, Setting which) {
  const bool atol = which == Setting::atol;
  // A fixed species takes a value (it is held at it), not a tolerance.
  const bool known = mechanism.species_index(v.name).has_value() || (!atol && mechanism.fixed_index(v.name));
  const bool good = atol ? positive_finite(v.value) : std::isfinite(v.value) && v.value >= 0;
  if (known && good) return {};
  const std::string what = std::string(atol ? "atol" : "initial value") + " for '" + v.name + "'";
  if (!known) return what + ": the mechanism has no such species";
  return what + (atol ? " must be positive and finite, found " : " must be finite and not negative, found ") +
         number_text(v.value);
}

std::vector<BadSetting> check_settings(const Compiled& compiled, const RunSettings& s,
                                       std::optional<long> threads) {
  std::vector<BadSetting> out;
  const Mechanism& m = compiled.mechanism();
  check_times(s, out);
  if (std::string p = rtol_problem(s.rtol); !p.empty()) out.push_back({Setting::rtol, std::move(p)});
  if (std::string p = atol_problem(s.atol); !p.empty()) out.push_back({Setting::atol, std::move(p)});
  for (const NamedValue& a : s.atol_by_species)
    if (std::string p = species_value_problem(m, a, Setting::atol); !p.empty())
      out.push_back({Setting::atol, std::move(p)});
  for (const NamedValue& v : s.initial)
    if (std::string p = species_value_problem(m, v, Setting::initial); !p.empty())
      out.push_back({Setting::initial, std::move(p)});
  check_coefficients(compiled, s, out);
  for (const NamedValue& v : s.multipliers)
    if (std::string p = multiplier_problem(m, v); !p.empty()) out.push_back({Setting::multipliers, std::move(p)});
  if (!std::isfinite(s.first_step) || s.first_step < 0)
    out.push_back({Setting::first_step, "first_step must be finite and not negative, found " + number_text(s.first_step)});
  if (s.max_steps < 1) out.push_back({Setting::max_steps, "max_steps must be at least 1"});
  if (threads && (*threads < 1 || *threads > static_cast<long>(MAX_THREADS)))
    out.push_back({Setting::threads, "threads must be from 1 to " + std::to_string(MAX_THREADS) + ", found " +
                                         std::to_string(*threads)});
  return out;
}

std::vector<std::string> messages(const std::vector<BadSetting>& problems) {
  std::vector<std::string> out;
  out.reserve(problems.size());
  for (const BadSetting& p : problems) out.push_back(p.message);
  return out;
}

std::string described(const std::vector<BadSetting>& problems) {
  std::string text;
  for (const BadSetting& p : problems) {
    if (!text.empty()) text += "; ";
    text += p.message + " (" + setting_name(p.setting) + ": " + setting_rule(p.setting) + ")";
  }
  return text;
}

}  // namespace mech
