// The table a sweep writes: CSV, three comment lines naming the mechanism
// (its file name and SHA-256), the settings (JSON) and the version, then
//   case,<varied columns...>,status,message,time,<species...>
// and one line per case and output time, each number the shortest decimal
// that reads back as the same double, empty where a case did not reach the
// row. The same layout as kinsim.EnsembleResult.save("x.csv") in Python.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "ensemble/mechanism_ensemble.hpp"
#include "sweep_grid.hpp"

namespace cli {

struct SweepTable {
  std::string mechanism_name;
  std::string mechanism_sha256;   // of every file read (mechanism_hash.hpp)
  std::string mechanism_sources;  // every file's name and text, JSON (the HDF5 file's)
  std::string settings_json;
  std::string version;
  std::vector<std::string> all_species; // the mechanism's, in its order
  std::vector<std::string> species;     // the written columns' names
  std::vector<std::size_t> columns;     // their indices
};

// Writes every line; false when the file refused one.
bool write_sweep_table(std::FILE* file, const SweepTable& table, const std::vector<SweepAxis>& axes,
                       std::span<const double> times, const ensemble::EnsembleResult& result);

// A CSV field: as it is, or quoted (with doubled quotes) when it holds a
// comma, a quote or a line end.
std::string csv_field(const std::string& text);

}  // namespace cli
