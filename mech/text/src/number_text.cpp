#include "number_text.hpp"

#include <cstdio>

std::string mech::detail::number_text(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}
