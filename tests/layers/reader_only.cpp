// A program that reads and checks a mechanism and nothing more: it links
// mech_checker alone, so it builds only while reading needs no solver.
#include <cstdio>

#include "mech/parse.hpp"

int main() {
  const mech::ParseResult parsed = mech::parse("#EQUATIONS\n<R1> A = B : 0.5 ;\n#INITVALUES\nA = 1 ;\n", "inline.eqn");
  if (!parsed.ok()) return 1;
  std::printf("%zu species, %zu reactions\n", parsed.mechanism->species().size(),
              parsed.mechanism->reactions().size());
  return parsed.mechanism->species().size() == 2 && parsed.mechanism->reactions().size() == 1 ? 0 : 1;
}
