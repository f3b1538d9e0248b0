#include "mechanism_generator.hpp"

#include <cmath>
#include <cstdio>
#include <random>

namespace support {

std::string generated_mechanism(const GeneratedSize& size) {
  const std::size_t n = size.species;
  std::mt19937 rng(size.seed);
  std::uniform_int_distribution<std::size_t> species(0, n - 1);
  std::uniform_real_distribution<double> decade(-3.0, 3.0);
  std::string text = "{ generated }\n#EQUATIONS\n";
  for (std::size_t i = 0; i < n; ++i)
    text += "<G" + std::to_string(i) + "> S" + std::to_string(i) + " = S" + std::to_string((i + 1) % n) + " : 1.0 ;\n";
  char rate[32];
  for (std::size_t r = n; r < size.reactions; ++r) {
    std::snprintf(rate, sizeof rate, "%.4e", std::pow(10.0, decade(rng)));
    const std::size_t a = species(rng), b = species(rng), c = species(rng), d = species(rng);
    if (r % 3 == 0)
      text += "<G" + std::to_string(r) + "> S" + std::to_string(a) + " = S" + std::to_string(c) + " : " + rate + " ;\n";
    else
      text += "<G" + std::to_string(r) + "> S" + std::to_string(a) + " + S" + std::to_string(b) + " = S" +
              std::to_string(c) + " + S" + std::to_string(d) + " : " + rate + " ;\n";
  }
  text += "#INITVALUES\nALL_SPEC = " + std::to_string(1.0 / static_cast<double>(n)) + " ;\n";
  for (std::size_t i = 0; i < size.unused_initial_values; ++i) {
    text += 'U';
    text += std::to_string(i);
    text += " = 1.0 ;\n";
  }
  return text;
}

}  // namespace support
