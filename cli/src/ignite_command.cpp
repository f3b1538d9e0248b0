// kinsim ignite MECH [--thermo FILE] --T K --P P (--X MIX | --phi PHI --fuel MIX --oxidizer MIX)
//               [--reactor cp|cv] [--to SECONDS] [--rtol R] [--threads N]
// The ignition delay of a CHEMKIN-II mechanism in a closed adiabatic reactor
// (constant pressure unless --reactor cv): the time of the largest dT/dt and
// the first time T reaches T0 + 400 K, then the state at the end and how far
// it is from the equilibrium at its own enthalpy and pressure. --T FROM:TO:COUNT
// and --P P1,P2,... make a sweep: the delay table of every case, as CSV.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "combustion/chemkin/read.hpp"
#include "combustion/reactor/equilibrium.hpp"
#include "combustion/reactor/ideal_gas.hpp"
#include "combustion/reactor/ignition.hpp"
#include "combustion_options.hpp"
#include "commands.hpp"
#include "ignition_sweep.hpp"
#include "output_file.hpp"

namespace cli {

namespace {

constexpr const char* IGNITE_USAGE =
    "usage: kinsim ignite MECH [--thermo FILE] --T KELVIN --P PRESSURE\n"
    "                          (--X 'SPECIES:amount,...' | --phi PHI --fuel MIX --oxidizer MIX)\n"
    "                          [--reactor cp|cv] [--to SECONDS] [--rtol R] [--threads N]\n"
    "  PRESSURE in Pa, or with its unit: 1atm, 10bar, 101.325kPa, 2MPa\n"
    "  a sweep: --T FROM:TO:COUNT (evenly spaced) and --P P1,P2,... print the delay\n"
    "  table of every case as CSV, on N threads (0, the default: every core)\n";

// K, or FROM:TO:COUNT, COUNT >= 2 temperatures evenly spaced from FROM to TO.
std::vector<double> temperatures(const std::string& text) {
  const auto first = text.find(':');
  if (first == std::string::npos) return {positive_number("--T", text)};
  const auto second = text.find(':', first + 1);
  if (second == std::string::npos) throw std::invalid_argument("--T is K or FROM:TO:COUNT, not '" + text + "'");
  const double from = positive_number("--T", text.substr(0, first));
  const double to = positive_number("--T", text.substr(first + 1, second - first - 1));
  const double count = positive_number("--T", text.substr(second + 1));
  if (count < 2 || count > 100000 || count != static_cast<double>(static_cast<long>(count)))
    throw std::invalid_argument("--T needs a whole COUNT from 2 to 100000, not '" + text.substr(second + 1) + "'");
  std::vector<double> values;
  const long n = static_cast<long>(count);
  for (long i = 0; i < n; ++i) values.push_back(from + (to - from) * static_cast<double>(i) / static_cast<double>(n - 1));
  return values;
}

std::vector<double> pressures(const std::string& text) {
  std::vector<double> values;
  std::size_t begin = 0;
  while (true) {
    const auto comma = text.find(',', begin);
    values.push_back(pressure_in_pa(text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin)));
    if (comma == std::string::npos) return values;
    begin = comma + 1;
  }
}

struct IgniteOptions {
  std::string mechanism;
  std::optional<std::string> thermo;
  MixtureOptions mix;
  std::vector<double> temperatures, pressures;
  double end = 1, rtol = 1e-8;
  bool constant_volume = false;
  unsigned threads = 0;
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
    else if (arg == "--T") o.temperatures = temperatures(value);
    else if (arg == "--P") o.pressures = pressures(value);
    else if (arg == "--threads") {
      const double n = value == "0" ? 0 : positive_number(arg, value);
      if (n > 4096 || n != static_cast<double>(static_cast<unsigned>(n)))
        throw std::invalid_argument("--threads needs a whole number from 0 to 4096, not '" + value + "'");
      o.threads = static_cast<unsigned>(n);
    }
    else if (read_mixture_option(arg, value, o.mix)) continue;
    else if (arg == "--to") o.end = positive_number(arg, value);
    else if (arg == "--rtol") o.rtol = positive_number(arg, value);
    else if (arg == "--reactor") {
      if (value != "cp" && value != "cv") throw std::invalid_argument("--reactor is cp or cv, not '" + value + "'");
      o.constant_volume = value == "cv";
    } else throw std::invalid_argument("unknown option '" + arg + "'");
  }
  if (o.mechanism.empty()) throw std::invalid_argument("no mechanism file");
  if (o.temperatures.empty() || o.pressures.empty()) throw std::invalid_argument("--T and --P are needed");
  check_mixture_options(o.mix);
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
  int status = 0;
  const std::optional<combustion::chemkin::Mechanism> mechanism = read_chemkin(o.mechanism, o.thermo, status);
  if (!mechanism) return status;
  std::vector<double> x;
  try {
    x = mixture_mole_fractions(*mechanism, o.mix);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "kinsim ignite: %s\n", e.what());
    return EXIT_BAD_INPUT;
  }
  const cr::Closure closure = o.constant_volume ? cr::Closure::constant_volume : cr::Closure::constant_pressure;
  cr::IgnitionSettings settings;
  settings.t_end = o.end;
  settings.rtol = o.rtol;
  const std::vector<double> y0 = cr::mass_fractions(*mechanism, x);
  if (o.temperatures.size() * o.pressures.size() > 1) {
    const auto cases = ignition_grid(o.temperatures, o.pressures);
    const auto rows = run_ignition_sweep(*mechanism, closure, y0, cases, settings, o.threads);
    write_ignition_table(stdout, cases, rows);
    int status = finish_standard_output();
    for (const auto& row : rows)
      if (status == 0 && !row.ignition.result.ok()) status = EXIT_INTEGRATION;
    return status;
  }
  cr::Reactor reactor(*mechanism, closure);
  std::vector<double> state(reactor.size());
  reactor.start(o.temperatures[0], o.pressures[0], y0, state);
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
