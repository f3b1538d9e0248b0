#include "combustion_options.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "cli/command.hpp"
#include "combustion/chemkin/read.hpp"
#include "combustion/reactor/equivalence_ratio.hpp"
#include "combustion/reactor/ideal_gas.hpp"

namespace cli {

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

bool read_mixture_option(const std::string& arg, const std::string& value, MixtureOptions& mix) {
  if (arg == "--X") mix.mixture = value;
  else if (arg == "--phi") mix.phi = positive_number(arg, value);
  else if (arg == "--fuel") mix.fuel = value;
  else if (arg == "--oxidizer") mix.oxidizer = value;
  else return false;
  return true;
}

void check_mixture_options(const MixtureOptions& mix) {
  const bool by_phi = mix.phi > 0 || mix.fuel || mix.oxidizer;
  if (mix.mixture.has_value() == by_phi) throw std::invalid_argument("give either --X or --phi with --fuel and --oxidizer");
  if (by_phi && !(mix.phi > 0 && mix.fuel && mix.oxidizer))
    throw std::invalid_argument("--phi, --fuel and --oxidizer go together");
}

std::vector<double> mixture_mole_fractions(const combustion::chemkin::Mechanism& m, const MixtureOptions& mix) {
  namespace cr = combustion::reactor;
  return mix.mixture ? cr::parse_mole_fractions(m, *mix.mixture)
                     : cr::mix_at_equivalence_ratio(m, cr::parse_mole_fractions(m, *mix.fuel),
                                                    cr::parse_mole_fractions(m, *mix.oxidizer), mix.phi);
}

std::optional<combustion::chemkin::Mechanism> read_chemkin(const std::string& path,
                                                           const std::optional<std::string>& thermo, int& status) {
  try {
    return combustion::chemkin::read(path, thermo ? std::optional<std::filesystem::path>(*thermo) : std::nullopt);
  } catch (const combustion::chemkin::ReadError& e) {
    std::fprintf(stderr, "kinsim: %s\n", e.what());
    status = e.place().line == 0 ? EXIT_IO : EXIT_BAD_INPUT;
    return std::nullopt;
  }
}

}  // namespace cli
