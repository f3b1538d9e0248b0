#include "elements.hpp"

#include <utility>

namespace combustion::chemkin::detail {

std::optional<double> atomic_mass(std::string_view symbol) {
  // IUPAC standard atomic weights (conventional values), g/mol; E is the electron.
  static constexpr std::pair<std::string_view, double> table[] = {
      {"H", 1.008},      {"D", 2.014101778}, {"T", 3.0160492779}, {"HE", 4.002602}, {"C", 12.011},
      {"N", 14.007},     {"O", 15.999},      {"F", 18.998403163}, {"NE", 20.1797},  {"NA", 22.98976928},
      {"MG", 24.305},    {"AL", 26.9815385}, {"SI", 28.085},      {"P", 30.973761998}, {"S", 32.06},
      {"CL", 35.45},     {"AR", 39.95},      {"K", 39.0983},      {"CA", 40.078},   {"FE", 55.845},
      {"BR", 79.904},    {"KR", 83.798},     {"I", 126.90447},    {"XE", 131.293},  {"E", 5.48579909065e-4},
  };
  for (const auto& [name, grams] : table)
    if (name == symbol) return grams * 1e-3;
  return std::nullopt;
}

}  // namespace combustion::chemkin::detail
