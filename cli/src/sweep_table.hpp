// The table a sweep writes: CSV, three comment lines naming the mechanism
// (its file name and SHA-256), the settings (JSON) and the version, then
//   case,<varied columns...>,status,message,time,<species...>
// and one line per case and output time, each number the shortest decimal
// that reads back as the same double, empty where a case did not reach the
// row or does not set the column. kinsim.EnsembleResult.save("x.csv")
// writes it through this same code.
#pragma once

#include <cstdio>
#include <string>

#include "sweep_data.hpp"

namespace cli {

// Writes every line; false (errno set) when the file refused one.
bool write_sweep_table(std::FILE* file, const SweepData& data);

// A CSV field: as it is, or quoted (with doubled quotes) when it holds a
// comma, a quote or a line end.
std::string csv_field(const std::string& text);

}  // namespace cli
