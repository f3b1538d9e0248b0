// What a file of many runs holds, whoever ran them: kinsim sweep's
// ensemble, or a kinsim.EnsembleResult handed over from Python. The
// writers (output_formats.hpp) read this and nothing else, so that both
// front ends write one layout.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cli {

// One setting the cases vary: its column name (TEMP, rtol, atol,
// init:NAME, rate:TAG, atol:NAME) and one value per case, NaN where a case
// leaves it to the shared settings.
struct CaseColumn {
  std::string name;
  std::vector<double> values;
};

// The solver's statistics per case, in the order of STAT_NAMES.
inline constexpr std::array<const char*, 7> STAT_NAMES = {"steps",     "accepted",     "rejected",         "rhs_evals",
                                                          "jac_evals", "fd_jac_evals", "lu_decompositions"};
using CaseStats = std::array<std::int64_t, STAT_NAMES.size()>;

struct SweepData {
  std::string mechanism_name;
  std::string mechanism_sha256;
  std::string mechanism_text;     // the main file's
  std::string mechanism_sources;  // every file read, JSON [{"name", "text"}, ...] (mechanism_hash.hpp)
  std::string settings_json;
  std::string version;
  std::vector<std::string> species;   // every species of the mechanism, in its order
  std::vector<std::size_t> written;   // the CSV's species columns: indices into species
  std::vector<CaseColumn> columns;    // the varied settings
  std::span<const double> times;
  std::span<const double> states;     // cases x times x species; NaN where a case did not reach a row
  std::vector<std::string> status;    // per case, as ode::status_name says it
  std::vector<std::string> message;
  std::vector<double> t_reached;
  std::vector<std::int64_t> rows;     // rows each case reached
  std::vector<CaseStats> stats;
  std::size_t cases() const { return status.size(); }
};

}  // namespace cli
