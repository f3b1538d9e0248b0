#include "sweep_settings.hpp"

#include "json.hpp"
#include "ode/solver/method_choice.hpp"

namespace cli {

namespace {

// {"NAME": value, ...}, or null when there are none (as Python's None).
template <class Named>
std::string by_name(const std::vector<Named>& pairs) {
  if (pairs.empty()) return "null";
  std::map<std::string, std::string> members;
  for (const Named& p : pairs) {
    if constexpr (requires { p.tag; })
      members[p.tag] = json::number(p.value);
    else
      members[p.name] = json::number(p.value);
  }
  return json::object(members);
}

std::string definitions(const std::vector<mech::QuantityText>& given) {
  if (given.empty()) return "null";
  std::vector<std::string> pairs;
  for (const mech::QuantityText& d : given) pairs.push_back(json::array({json::quoted(d.name), json::quoted(d.expression)}));
  return json::array(pairs);
}

// [["TAG or glob", factor], ...] in the order given, which decides where
// two match one reaction; null when there are none.
std::string multipliers(const std::vector<mech::NamedValue>& given) {
  if (given.empty()) return "null";
  std::vector<std::string> pairs;
  for (const mech::NamedValue& m : given) pairs.push_back(json::array({json::quoted(m.name), json::number(m.value)}));
  return json::array(pairs);
}

std::string environment(const mech::EnvironmentSettings& e) {
  return json::object({
      {"date", json::number(e.date)},
      {"latitude", json::number(e.latitude)},
      {"longitude", json::number(e.longitude)},
      {"pressure", json::number(e.pressure)},
      {"relative_humidity", json::number(e.relative_humidity)},
  });
}

std::string quoted_all(const std::vector<std::string>& texts) {
  std::vector<std::string> items;
  for (const std::string& t : texts) items.push_back(json::quoted(t));
  return json::array(items);
}

// The method the cases ran: the one asked for, or the one automatic chose
// for their rtol; automatic still when cases of different rtol ran different ones.
ode::Method method_run(const mech::RunSettings& s, std::span<const mech::CaseSettings> cases) {
  const ode::Method shared = ode::detail::choose_method(s.method, s.rtol);
  for (const mech::CaseSettings& c : cases)
    if (ode::detail::choose_method(s.method, c.rtol.value_or(s.rtol)) != shared) return s.method;
  return shared;
}

}  // namespace

std::string settings_json(const mech::RunSettings& s, const std::vector<std::string>& include_dirs,
                          const std::vector<std::string>& vary, unsigned threads,
                          std::span<const mech::CaseSettings> cases) {
  std::vector<std::string> times;
  for (const double t : s.times) times.push_back(json::number(t));
  return json::object({
      {"atol", json::number(s.atol)},
      {"atol_by_species", by_name(s.atol_by_species)},
      {"define", definitions(s.definitions)},
      {"environment", environment(s.environment)},
      {"first_step", json::number(s.first_step)},
      {"include_dirs", quoted_all(include_dirs)},
      {"initial", by_name(s.initial)},
      {"linear", json::quoted(mech::linear_name(s.linear))},
      {"max_steps", json::number(s.max_steps)},
      {"method", json::quoted(ode::method_key(method_run(s, cases)))},
      {"multipliers", multipliers(s.multipliers)},
      {"rates", by_name(s.rates)},
      {"rtol", json::number(s.rtol)},
      {"t0", json::number(s.t0)},
      {"temperature", json::number_or_null(s.temperature)},
      {"threads", json::number(static_cast<long>(threads))},
      {"times", json::array(times)},
      {"vary", quoted_all(vary)},
  });
}

}  // namespace cli
