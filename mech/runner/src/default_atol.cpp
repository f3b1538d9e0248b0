/*
 * Chooses a default absolute tolerance by looking for signs that a mechanism counts in molecules
 * cm-3, and returns it with the reason in words. The first sign found is the one quoted, so the
 * order of the tests decides the wording but not the tolerance.
 */
#include "mech/default_atol.hpp"

#include <cstdio>

#include "mech/environment.hpp"

namespace mech {

namespace {

// What shows the file to be in molecules cm-3; "" when nothing does.
std::string air_density_sign(const Mechanism& m) {
  for (const char* name : {"M", "AIR"})
    if (m.fixed_index(name)) return std::string("its fixed species ") + name;
  // A factor of exactly 1 counts as no sign.
  if (m.cfactor() != 1.0) {
    char text[64];
    std::snprintf(text, sizeof text, "its CFACTOR %.6g", m.cfactor());
    return text;
  }
  for (const Reaction& r : m.reactions())
    for (std::size_t q = 0; q < QUANTITY_COUNT; ++q)
      if (r.rate.reads_quantity(q)) return "its rates read " + std::string(quantity_names()[q]);
  return {};
}

}  // namespace

DefaultAtol default_atol(const Mechanism& mechanism) {
  const std::string sign = air_density_sign(mechanism);
  if (sign.empty()) return {PLAIN_ATOL, "the file states no air density (its units are its own)"};
  return {CONCENTRATION_ATOL, "the file is in molecules cm-3 (" + sign + ")"};
}

}  // namespace mech
