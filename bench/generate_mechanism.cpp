// Writes a generated mechanism (tests/support/mechanism_generator.hpp) to standard output:
//   generate_mechanism SPECIES REACTIONS [SEED [UNUSED_INITIAL_VALUES]]
// for timing `kinsim check` on files the size of real mechanisms and
// larger, without keeping such files in the repository.
#include <cstdio>
#include <exception>
#include <string>

#include "support/mechanism_generator.hpp"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fputs("usage: generate_mechanism SPECIES REACTIONS [SEED [UNUSED_INITIAL_VALUES]]\n", stderr);
    return 2;
  }
  support::GeneratedSize size;
  try {
    size.species = std::stoul(argv[1]);
    size.reactions = std::stoul(argv[2]);
    if (argc > 3) size.seed = static_cast<unsigned>(std::stoul(argv[3]));
    if (argc > 4) size.unused_initial_values = std::stoul(argv[4]);
  } catch (const std::exception&) {
    std::fputs("generate_mechanism: SPECIES, REACTIONS, SEED and UNUSED_INITIAL_VALUES are whole numbers\n", stderr);
    return 2;
  }
  if (size.species == 0 || size.reactions < size.species) {
    std::fputs("generate_mechanism: needs at least one species and as many reactions as species\n", stderr);
    return 2;
  }
  const std::string text = support::generated_mechanism(size);
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
