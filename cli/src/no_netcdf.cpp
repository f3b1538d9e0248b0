// The netCDF writers of a build without libnetcdf: the table of formats
// refuses .nc before any work, so these are never reached from a command.
#include "format_writers.hpp"

namespace cli {

bool netcdf_available() { return false; }

std::unique_ptr<RunWriter> netcdf_run(std::FILE*, const std::string& path, const RunFile&, std::string& error) {
  error = "cannot write " + path + ": this kinsim was built without netCDF";
  return nullptr;
}

std::string netcdf_sweep(std::FILE*, const std::string& path, const SweepData&) {
  return "cannot write " + path + ": this kinsim was built without netCDF";
}

}  // namespace cli
