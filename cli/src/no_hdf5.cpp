// The HDF5 writers of a build without libhdf5: the table of formats
// refuses .h5 before any work, so these are never reached from a command.
#include "format_writers.hpp"

namespace cli {

bool hdf5_available() { return false; }

std::unique_ptr<RunWriter> hdf5_run(std::FILE*, const std::string& path, const RunFile&, std::string& error) {
  error = "cannot write " + path + ": this kinsim was built without HDF5";
  return nullptr;
}

std::string hdf5_sweep(std::FILE*, const std::string& path, const SweepData&) {
  return "cannot write " + path + ": this kinsim was built without HDF5";
}

}  // namespace cli
