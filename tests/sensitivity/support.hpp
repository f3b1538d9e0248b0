// What the sensitivity tests share: mechanisms from text or from KPP's
// tarball, and whole runs of a mechanism whose rate coefficient is scaled
// in the file's own text, so that central differences of runs go through
// nothing of the sensitivity code.
#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "mech/parse.hpp"
#include "mech/run.hpp"

namespace sensitivity_test {

namespace fs = std::filesystem;

inline std::string read_text(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// KPP's small_strato model and the MCM isoprene file, extracted once per
// test into dir; empty when the tarball is missing.
inline fs::path extracted(const std::string& dir_name, const std::string& wildcard) {
  const fs::path dir = fs::path(BUILD_DIR) / dir_name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string untar = "tar xzf '" + std::string(KPP_TARBALL) + "' -C '" + dir.string() + "' --wildcards '" +
                            wildcard + "' 2>/dev/null";
  if (std::system(untar.c_str()) != 0) return {};
  return dir / "kpp-3.5.0";
}

// The text with the coefficient of reaction <tag> multiplied by factor:
// its expression, between the ':' after the tag and the ';', wrapped.
inline std::string scaled(const std::string& text, const std::string& tag, double factor) {
  const std::size_t at = text.find("<" + tag + ">");
  if (at == std::string::npos) return {};
  const std::size_t colon = text.find(':', at), end = text.find(';', colon);
  char number[40];
  std::snprintf(number, sizeof number, "%.17g", factor);
  return text.substr(0, colon + 1) + " (" + text.substr(colon + 1, end - colon - 1) + ") * " + number +
         text.substr(end);
}

// The state at the last of settings.times, by the plain runner.
inline std::vector<double> final_state(const mech::Mechanism& mechanism, const mech::RunSettings& settings) {
  const mech::Compiled compiled(mechanism);
  const mech::RunResult r = mech::run(compiled, {}, settings, {});
  if (!r.ok()) return {};
  return r.state;
}

}  // namespace sensitivity_test
