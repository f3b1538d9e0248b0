// kinsim run MECH.inp --reactor cp|cv|isothermal [--thermo FILE] --T K --P P
//            (--X MIX | --phi PHI --fuel MIX --oxidizer MIX)
//            [--to SECONDS] [--every SECONDS | --times T1,T2,...] [--rtol R]
//            [--species NAME,...] [--out FILE]
// A CHEMKIN-II mechanism in a closed reactor: adiabatic at constant pressure
// or volume, or isothermal at constant volume. The table's columns are the
// time, T and the mass fractions (or the --species named, T among them if
// named), written through the same writers as a mechanism's run, to the
// same --out files with the same safeties.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "combustion/chemkin/read.hpp"
#include "combustion/reactor/ideal_gas.hpp"
#include "combustion/reactor/ignition.hpp"
#include "combustion_options.hpp"
#include "commands.hpp"
#include "output_file.hpp"
#include "output_formats.hpp"
#include "platform/write_signals.hpp"
#include "sha256.hpp"

namespace cli {

namespace {

namespace cr = combustion::reactor;

constexpr const char* REACTOR_RUN_USAGE =
    "usage: kinsim run MECH --reactor cp|cv|isothermal [--thermo FILE] --T KELVIN --P PRESSURE\n"
    "                  (--X 'SPECIES:amount,...' | --phi PHI --fuel MIX --oxidizer MIX)\n"
    "                  [--to SECONDS] [--every SECONDS | --times T1,T2,...] [--rtol R]\n"
    "                  [--species NAME,...] [--out FILE]\n";

struct ReactorRunOptions {
  std::string mechanism, out;
  std::optional<std::string> thermo, species;
  MixtureOptions mix;
  cr::Closure closure = cr::Closure::constant_pressure;
  double temperature = 0, pressure = 0, end = 1, every = 0, rtol = 1e-8;
  std::vector<double> times;
};

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  while (true) {
    const auto comma = text.find(',', begin);
    std::string part = text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
    while (!part.empty() && part.front() == ' ') part.erase(part.begin());
    while (!part.empty() && part.back() == ' ') part.pop_back();
    parts.push_back(part);
    if (comma == std::string::npos) return parts;
    begin = comma + 1;
  }
}

ReactorRunOptions parse_options(int argc, char** argv) {
  ReactorRunOptions o;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      if (!o.mechanism.empty()) throw std::invalid_argument("a second mechanism '" + arg + "'");
      o.mechanism = arg;
      continue;
    }
    if (i + 1 == argc) throw std::invalid_argument(arg + " needs a value");
    const std::string value = argv[++i];
    if (read_mixture_option(arg, value, o.mix)) continue;
    if (arg == "--thermo") o.thermo = value;
    else if (arg == "--T") o.temperature = positive_number(arg, value);
    else if (arg == "--P") o.pressure = pressure_in_pa(value);
    else if (arg == "--to") o.end = positive_number(arg, value);
    else if (arg == "--every") o.every = positive_number(arg, value);
    else if (arg == "--rtol") o.rtol = positive_number(arg, value);
    else if (arg == "--species") o.species = value;
    else if (arg == "--out") o.out = value;
    else if (arg == "--times") {
      for (const std::string& t : split(value)) o.times.push_back(positive_number(arg, t));
      for (std::size_t k = 1; k < o.times.size(); ++k)
        if (!(o.times[k] > o.times[k - 1])) throw std::invalid_argument("--times must increase");
    } else if (arg == "--reactor") {
      if (value == "cp") o.closure = cr::Closure::constant_pressure;
      else if (value == "cv") o.closure = cr::Closure::constant_volume;
      else if (value == "isothermal") o.closure = cr::Closure::isothermal;
      else throw std::invalid_argument("--reactor is cp, cv or isothermal, not '" + value + "'");
    } else throw std::invalid_argument("unknown option '" + arg + "'");
  }
  if (o.mechanism.empty()) throw std::invalid_argument("no mechanism file");
  if (o.temperature == 0 || o.pressure == 0) throw std::invalid_argument("--T and --P are needed");
  if (!o.times.empty() && o.every > 0) throw std::invalid_argument("--every and --times do not go together");
  check_mixture_options(o.mix);
  if (o.times.empty()) {
    // From 0 to --to in steps of --every (a hundredth of it by default), the end included.
    const double step = o.every > 0 ? o.every : o.end / 100;
    const double count = o.end / step;
    if (count > 1e6) throw std::invalid_argument("--every gives more than 10^6 rows");
    for (long k = 0; static_cast<double>(k) * step < o.end * (1 - 1e-12); ++k) o.times.push_back(static_cast<double>(k) * step);
    o.times.push_back(o.end);
  }
  return o;
}

// T and every species, or the --species named (each once, "T" among them).
std::vector<TableColumn> columns_of(const combustion::chemkin::Mechanism& m, const std::optional<std::string>& names) {
  std::vector<TableColumn> columns;
  if (!names) {
    columns.push_back({"T", 0, 0});
    for (std::size_t k = 0; k < m.species.size(); ++k) columns.push_back({m.species[k].name, 1 + k, 0});
    return columns;
  }
  for (const std::string& name : split(*names)) {
    std::optional<std::size_t> index;
    if (name == "T") index = 0;
    else if (const auto k = m.find_species(name)) index = 1 + *k;
    if (!index) throw std::invalid_argument("--species: no species '" + name + "' in the mechanism");
    for (const auto& c : columns)
      if (c.name == name) throw std::invalid_argument("--species: '" + name + "' named twice");
    columns.push_back({name, index, 0});
  }
  return columns;
}

std::string file_bytes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  std::string bytes;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, got);
  std::fclose(f);
  return bytes;
}

}  // namespace

int reactor_run_command(int argc, char** argv) {
  ReactorRunOptions o;
  try {
    o = parse_options(argc, argv);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "kinsim run: %s\n%s", e.what(), REACTOR_RUN_USAGE);
    return EXIT_BAD_INPUT;
  }
  int status = 0;
  const std::optional<combustion::chemkin::Mechanism> mechanism = read_chemkin(o.mechanism, o.thermo, status);
  if (!mechanism) return status;
  std::vector<TableColumn> columns;
  std::vector<double> x;
  try {
    x = mixture_mole_fractions(*mechanism, o.mix);
    columns = columns_of(*mechanism, o.species);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "kinsim run: %s\n", e.what());
    return EXIT_BAD_INPUT;
  }
  const OutputFormat& format = format_of(o.out);
  if (!format.available()) {
    std::fprintf(stderr, "kinsim: %s\n", format_missing(format, o.out).c_str());
    return EXIT_BAD_INPUT;
  }
  if (run_held_bytes(format, o.times.size(), columns.size()) > MEMORY_LIMIT)
    return usage_error("--out " + o.out + ": the table would not fit in the memory a run may hold");

  // The files: the output opened and locked before the run, never one of the inputs.
  std::vector<std::string> inputs{o.mechanism};
  if (o.thermo) inputs.push_back(*o.thermo);
  std::optional<platform::WriteSignalsHeld> signals_held;
  OutputFiles outputs;
  if (const int status = outputs.open(inputs, {o.out}); status != EXIT_OK) return status;
  if (outputs.writes_a_pipe()) signals_held.emplace();
  const std::string shown = o.out.empty() ? "standard output" : o.out;
  auto cannot_write = [&] {
    const int error = errno;
    std::fprintf(stderr, "kinsim: cannot write %s: %s\n", shown.c_str(), std::strerror(error));
    return EXIT_IO;
  };
  std::FILE* file = outputs.start(0);
  if (file == nullptr) return cannot_write();
  std::string hashed;
  for (const std::string& path : inputs) hashed += file_bytes(path);
  const char* closure = o.closure == cr::Closure::constant_pressure ? "cp"
                        : o.closure == cr::Closure::constant_volume ? "cv"
                                                                     : "isothermal";
  char settings[400];
  std::snprintf(settings, sizeof settings,
                "{\"reactor\": \"%s\", \"T0\": %.17g, \"P0\": %.17g, \"rtol\": %.17g, \"atol\": 1e-20, "
                "\"method\": \"rodas5p\"}",
                closure, o.temperature, o.pressure, o.rtol);
  const RunFile header{.columns = columns, .units = std::nullopt, .quantity = "", .mechanism_name = o.mechanism,
                       .mechanism_sha256 = sha256_hex(hashed), .settings_json = settings, .version = KINSIM_VERSION};
  std::string failure;
  const std::unique_ptr<RunWriter> table = format.run(file, shown, header, failure);
  if (!table) {
    std::fprintf(stderr, "kinsim: %s\n", failure.c_str());
    return EXIT_IO;
  }

  cr::Reactor reactor(*mechanism, o.closure);
  const std::size_t n = reactor.size();
  std::vector<double> state(n), states(o.times.size() * n);
  reactor.start(o.temperature, o.pressure, cr::mass_fractions(*mechanism, x), state);
  cr::IgnitionSettings run_settings;
  run_settings.rtol = o.rtol;
  std::vector<double> initial = state;
  // Rows after the first come from the run; the first is the state given.
  const bool from_zero = o.times.front() == 0;
  const std::span<const double> run_times(o.times.data() + (from_zero ? 1 : 0), o.times.size() - (from_zero ? 1 : 0));
  cr::Ignition ignition;
  if (!run_times.empty())
    ignition = cr::IgnitionRun(reactor, run_settings)
                   .run(state, run_times, std::span<double>(states).subspan(0, run_times.size() * n));
  std::size_t rows = 0;
  if (from_zero) {
    if (!table->row(0, initial)) return cannot_write();
    ++rows;
  }
  for (std::size_t k = 0; k < ignition.result.outputs; ++k, ++rows)
    if (!table->row(run_times[k], std::span<const double>(states).subspan(k * n, n))) return cannot_write();
  if (failure = table->finish(); !failure.empty()) {
    std::fprintf(stderr, "kinsim: %s\n", failure.c_str());
    return EXIT_IO;
  }
  if (!outputs.close(0)) return cannot_write();
  if (!run_times.empty() && !ignition.result.ok()) {
    std::fprintf(stderr, "kinsim: integration failed at t = %.6e s: %s (%s); %zu rows kept\n", ignition.result.t,
                 ignition.result.message.data(), ode::status_name(ignition.result.status), rows);
    return EXIT_INTEGRATION;
  }
  std::fprintf(stderr, "kinsim: %zu rows, %ld steps (%ld rejected); ignition delay (max dT/dt) %.8e s\n", rows,
               ignition.result.stats.accepted, ignition.result.stats.rejected, ignition.delay);
  return EXIT_OK;
}

}  // namespace cli
