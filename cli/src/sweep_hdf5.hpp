// The sweep as an HDF5 file (Debian's libhdf5, C interface), laid out as
// kinsim.EnsembleResult.save("x.h5") lays it out in Python:
//   datasets  t (times), y (cases x times x species, NaN where a case did
//             not reach a row), species, status, message (strings),
//             t_reached, rows, stats/<name> (int64), cases/<column>
//   root attributes  mechanism (its whole text), mechanism_name,
//             mechanism_sha256, mechanism_files (every file read, main one
//             first, as JSON [{"name": ..., "text": ...}, ...]: what
//             kinsim.Mechanism.from_sources reads again), settings (JSON),
//             kinsim_version
// Strings are variable-length UTF-8, as h5py writes them.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "ensemble/mechanism_ensemble.hpp"
#include "sweep_grid.hpp"
#include "sweep_table.hpp"

namespace cli {

// Whether this build writes HDF5 (libhdf5 was found when it was built).
bool hdf5_available();

// Why a build without HDF5 cannot write path.
inline std::string hdf5_missing(const std::string& path) {
  return "cannot write " + path + ": this kinsim was built without HDF5 (libhdf5-dev)";
}

// Writes the whole file into file (open, emptied, named path in messages):
// it is made in memory and written in one go, so that the library never
// opens the path itself and the file stays the one opened and locked for
// the sweep. "" or what went wrong.
std::string write_sweep_hdf5(std::FILE* file, const std::string& path, const SweepTable& table,
                             const std::string& mechanism_text,
                             const std::vector<SweepAxis>& axes, std::span<const double> times,
                             const ensemble::EnsembleResult& result);

}  // namespace cli
