// What kinsim ignite and kinsim run --reactor read alike: positive numbers,
// pressures with their units, the mixture from --X or from --phi, --fuel
// and --oxidizer. Each throws std::invalid_argument with the message the
// command prints.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "combustion/chemkin/mechanism.hpp"

namespace cli {

double positive_number(const std::string& option, const std::string& text);

// Pa, or with its unit: 1atm, 10bar, 101.325kPa, 2MPa.
double pressure_in_pa(const std::string& text);

struct MixtureOptions {
  std::optional<std::string> mixture, fuel, oxidizer;  // --X; --fuel and --oxidizer
  double phi = 0;
};

// Reads option arg's value into mix; false for an option that is not one of these.
bool read_mixture_option(const std::string& arg, const std::string& value, MixtureOptions& mix);
// Either --X, or all three of --phi, --fuel and --oxidizer.
void check_mixture_options(const MixtureOptions& mix);
// The mole fractions the options name, for the mechanism.
std::vector<double> mixture_mole_fractions(const combustion::chemkin::Mechanism& m, const MixtureOptions& mix);

// The CHEMKIN-II mechanism in path (with thermo, when given, as its THERMO
// section), or nothing after its error is said on standard error; status
// is then EXIT_IO for a file that cannot be read, EXIT_BAD_INPUT for one
// that is wrong.
std::optional<combustion::chemkin::Mechanism> read_chemkin(const std::string& path,
                                                           const std::optional<std::string>& thermo, int& status);

}  // namespace cli
