// kinsim ignite MECH [--thermo FILE] --T K --P P (--X MIX | --phi PHI --fuel MIX --oxidizer MIX)
//               [--reactor cp|cv] [--to SECONDS] [--rtol R]
// The ignition delay of a CHEMKIN-II mechanism in a closed adiabatic reactor
// (constant pressure unless --reactor cv): the time of the largest dT/dt and
// the first time T reaches T0 + 400 K, then the state at the end and how far
// it is from the equilibrium at its own enthalpy and pressure.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "combustion/chemkin/read.hpp"
#include "combustion/reactor/equilibrium.hpp"
#include "combustion/reactor/equivalence_ratio.hpp"
#include "combustion/reactor/ideal_gas.hpp"
#include "combustion/reactor/ignition.hpp"
#include "commands.hpp"
#include "output_file.hpp"

namespace cli {

namespace {

constexpr const char* IGNITE_USAGE =
    "usage: kinsim ignite MECH [--thermo FILE] --T KELVIN --P PRESSURE\n"
    "                          (--X 'SPECIES:amount,...' | --phi PHI --fuel MIX --oxidizer MIX)\n"
    "                          [--reactor cp|cv] [--to SECONDS] [--rtol R]\n"
    "  PRESSURE in Pa, or with its unit: 1atm, 10bar, 101.325kPa, 2MPa\n";

double positive_number(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(value > 0) || value > 1e300)
    throw std::invalid_argument(option + " needs a positive number, not '" + text + "'");
  return value;
}

double pressure_in_pa(const std::string& text) {
  const struct {
    const char* unit;
    double pascals;
  } units[] = {{"atm", 101325.0}, {"bar", 1e5}, {"kPa", 1e3}, {"MPa", 1e6}, {"Pa", 1.0}};
  for (const auto& u : units) {
    const std::string unit = u.unit;
    if (text.size() > unit.size() && text.compare(text.size() - unit.size(), unit.size(), unit) == 0)
      return positive_number("--P", text.substr(0, text.size() - unit.size())) * u.pascals;
  }
  return positive_number("--P", text);
}

struct IgniteOptions {
  std::string mechanism;
  std::optional<std::string> thermo, mixture, fuel, oxidizer;
  double temperature = 0, pressure = 0, phi = 0, end = 1, rtol = 1e-8;
  bool constant_volume = false;
};

IgniteOptions parse_options(int argc, char** argv) {
  IgniteOptions o;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      if (!o.mechanism.empty()) throw std::invalid_argument("a second mechanism '" + arg + "'");
      o.mechanism = arg;
      continue;
    }
    if (i + 1 == argc) throw std::invalid_argument(arg + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--thermo") o.thermo = value;
    else if (arg == "--T") o.temperature = positive_number(arg, value);
    else if (arg == "--P") o.pressure = pressure_in_pa(value);
    else if (arg == "--X") o.mixture = value;
    else if (arg == "--phi") o.phi = positive_number(arg, value);
    else if (arg == "--fuel") o.fuel = value;
    else if (arg == "--oxidizer") o.oxidizer = value;
    else if (arg == "--to") o.end = positive_number(arg, value);
    else if (arg == "--rtol") o.rtol = positive_number(arg, value);
    else if (arg == "--reactor") {
      if (value != "cp" && value != "cv") throw std::invalid_argument("--reactor is cp or cv, not '" + value + "'");
      o.constant_volume = value == "cv";
    } else throw std::invalid_argument("unknown option '" + arg + "'");
  }
  if (o.mechanism.empty()) throw std::invalid_argument("no mechanism file");
  if (o.temperature == 0 || o.pressure == 0) throw std::invalid_argument("--T and --P are needed");
  const bool by_phi = o.phi > 0 || o.fuel || o.oxidizer;
  if (o.mixture.has_value() == by_phi) throw std::invalid_argument("give either --X or --phi with --fuel and --oxidizer");
  if (by_phi && !(o.phi > 0 && o.fuel && o.oxidizer)) throw std::invalid_argument("--phi, --fuel and --oxidizer go together");
  return o;
}

}  // namespace

int ignite_command(int argc, char** argv) {
  namespace cr = combustion::reactor;
  IgniteOptions o;
  try {
    o = parse_options(argc, argv);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "kinsim ignite: %s\n%s", e.what(), IGNITE_USAGE);
    return EXIT_BAD_INPUT;
  }
  std::optional<combustion::chemkin::Mechanism> mechanism;
  try {
    mechanism = combustion::chemkin::read(o.mechanism, o.thermo ? std::optional<std::filesystem::path>(*o.thermo)
                                                                 : std::nullopt);
  } catch (const combustion::chemkin::ReadError& e) {
    std::fprintf(stderr, "kinsim: %s\n", e.what());
    return e.place().line == 0 ? EXIT_IO : EXIT_BAD_INPUT;
  }
  std::vector<double> x;
  try {
    x = o.mixture ? cr::parse_mole_fractions(*mechanism, *o.mixture)
                  : cr::mix_at_equivalence_ratio(*mechanism, cr::parse_mole_fractions(*mechanism, *o.fuel),
                                                 cr::parse_mole_fractions(*mechanism, *o.oxidizer), o.phi);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "kinsim ignite: %s\n", e.what());
    return EXIT_BAD_INPUT;
  }
  cr::Reactor reactor(*mechanism, o.constant_volume ? cr::Closure::constant_volume : cr::Closure::constant_pressure);
  std::vector<double> state(reactor.size());
  reactor.start(o.temperature, o.pressure, cr::mass_fractions(*mechanism, x), state);
  cr::IgnitionSettings settings;
  settings.t_end = o.end;
  settings.rtol = o.rtol;
  const cr::Ignition ignition = cr::IgnitionRun(reactor, settings).run(state);
  if (!ignition.result.ok()) {
    std::fprintf(stderr, "kinsim ignite: the integration failed at t = %.6e s: %s\n", ignition.result.t,
                 ignition.result.message.data());
    return EXIT_INTEGRATION;
  }
  std::printf("ignition delay (max dT/dt)   %.8e s  (dT/dt %.6e K/s)\n", ignition.delay, ignition.max_rate);
  if (ignition.delay_plus_400 >= 0) std::printf("ignition delay (T0 + 400 K)  %.8e s\n", ignition.delay_plus_400);
  else std::printf("ignition delay (T0 + 400 K)  not reached\n");
  std::printf("state at t = %g s: T %.6f K, P %.6f Pa\n", o.end, state[0], reactor.pressure(state));
  // The end state's own h and P: at constant volume too, an equilibrium
  // state is the equilibrium of its h and P.
  const std::vector<double> y_end(state.begin() + 1, state.end());
  const cr::Equilibrium eq = cr::equilibrium_hp(*mechanism, state[0], reactor.pressure(state), y_end);
  if (eq.converged)
    std::printf("equilibrium: T %.6f K, max |dX| %.3e\n", eq.temperature,
                cr::max_mole_fraction_difference(cr::mole_fractions(*mechanism, y_end), eq.mole_fractions));
  else std::printf("equilibrium: not found in %d iterations\n", eq.iterations);
  std::printf("steps %ld (%ld rejected), %ld derivative evaluations\n", ignition.result.stats.accepted,
              ignition.result.stats.rejected, ignition.result.stats.rhs_evals);
  return finish_standard_output();
}

}  // namespace cli
