#include "sweep_grid.hpp"

#include <charconv>
#include <cmath>

#include "mech/multipliers.hpp"
#include "options.hpp"

namespace cli {
namespace {

bool name_axis(const std::string& name, const mech::Mechanism& m, SweepAxis& axis, std::string& error) {
  using Kind = SweepAxis::Kind;
  // A fixed species (#DEFFIX) is held at the value a case gives it, as
  // run --init and Python's initial give it.
  auto is_species = [&](const std::string& s) { return m.species_index(s) || m.fixed_index(s); };
  auto species = [&](const std::string& s) {
    if (!is_species(s)) {
      error = "--vary: the mechanism has no species '" + s + "'";
      return false;
    }
    axis.kind = Kind::initial;
    axis.name = s;
    axis.column = "init:" + s;
    return true;
  };
  auto tag = [&](const std::string& t) {
    if (!m.reaction_index(t)) {
      error = "--vary: the mechanism has no reaction tagged '" + t + "'";
      return false;
    }
    axis.kind = Kind::rate;
    axis.name = t;
    axis.column = "rate:" + t;
    return true;
  };
  if (name == "TEMP") {
    axis.kind = Kind::temperature;
    axis.column = "TEMP";
    return true;
  }
  if (name == "rtol" || name == "atol") {
    axis.kind = name == "rtol" ? Kind::rtol : Kind::atol;
    axis.column = name;
    return true;
  }
  if (name.rfind("init:", 0) == 0) return species(name.substr(5));
  if (name.rfind("rate:", 0) == 0) return tag(name.substr(5));
  if (name.rfind("scale:", 0) == 0) {
    axis.kind = Kind::multiplier;
    axis.name = name.substr(6);
    axis.column = name;
    if (std::string e = mech::multiplier_problem(m, {axis.name, 1.0}); !e.empty()) {
      error = "--vary: " + e;
      return false;
    }
    return true;
  }
  const bool a_species = is_species(name);
  const bool is_tag = m.reaction_index(name).has_value();
  if (a_species && is_tag) {
    error = "--vary: '" + name + "' is both a species and a tag: say init:" + name + " or rate:" + name;
    return false;
  }
  if (a_species) return species(name);
  if (is_tag) return tag(name);
  error = "--vary: '" + name + "' is not TEMP, rtol, atol, a species or a reaction tag of the mechanism"
          " (or init:SPECIES, rate:TAG, scale:TAG)";
  return false;
}

}  // namespace

bool read_axis(const std::string& text, const mech::Mechanism& m, SweepAxis& axis, std::string& error) {
  const std::size_t eq = text.find('=');
  const std::vector<std::string> parts = split(eq == std::string::npos ? "" : text.substr(eq + 1), ':');
  if (eq == std::string::npos || eq == 0 || parts.size() < 3 || parts.size() > 4 ||
      (parts.size() == 4 && parts[3] != "log")) {
    error = "--vary: '" + text + "' is not NAME=FROM:TO:COUNT or NAME=FROM:TO:COUNT:log";
    return false;
  }
  if (!name_axis(text.substr(0, eq), m, axis, error)) return false;
  double from = 0, to = 0;
  long count = 0;
  const std::string& c = parts[2];
  const auto [ptr, ec] = std::from_chars(c.data(), c.data() + c.size(), count);
  if (!read_number(parts[0], from) || !read_number(parts[1], to) || !std::isfinite(from) || !std::isfinite(to) ||
      ec != std::errc() || ptr != c.data() + c.size() || count < 1) {
    error = "--vary: '" + text + "': FROM and TO must be finite numbers and COUNT a whole number >= 1";
    return false;
  }
  if (static_cast<unsigned long>(count) > MAX_CASES) {
    error = "--vary: '" + text + "': COUNT may be at most ten million";
    return false;
  }
  const bool log = parts.size() == 4;
  if (log && !(from > 0 && to > 0)) {
    error = "--vary: '" + text + "': a :log range needs FROM and TO above zero";
    return false;
  }
  axis.values.clear();
  const double last = static_cast<double>(count - 1);
  const double step = count > 1 ? (to - from) / last : 0.0;
  for (long i = 0; i < count; ++i) {
    const double k = static_cast<double>(i);
    axis.values.push_back(log ? from * std::pow(to / from, count > 1 ? k / last : 0.0) : k * step + from);
  }
  if (count > 1) axis.values.back() = to;
  return true;
}

std::size_t grid_size(const std::vector<SweepAxis>& axes, std::size_t max) {
  std::size_t n = 1;
  for (const SweepAxis& a : axes) {
    if (a.values.empty()) return 0;
    if (n > (max + 1) / a.values.size()) return max + 1;
    n *= a.values.size();
  }
  return n;
}

ensemble::Case grid_case(const std::vector<SweepAxis>& axes, std::size_t k, std::vector<double>& columns) {
  ensemble::Case c;
  columns.assign(axes.size(), 0.0);
  // The last axis varies fastest.
  for (std::size_t a = axes.size(); a-- > 0;) {
    const SweepAxis& axis = axes[a];
    const double v = axis.values[k % axis.values.size()];
    k /= axis.values.size();
    columns[a] = v;
    switch (axis.kind) {
      case SweepAxis::Kind::temperature: c.temperature = v; break;
      case SweepAxis::Kind::rtol: c.rtol = v; break;
      case SweepAxis::Kind::atol: c.atol = v; break;
      case SweepAxis::Kind::initial: c.initial.push_back({axis.name, v}); break;
      case SweepAxis::Kind::rate: c.rates.push_back({axis.name, v}); break;
      case SweepAxis::Kind::multiplier: c.multipliers.push_back({axis.name, v}); break;
    }
  }
  return c;
}

}  // namespace cli
