// Each format's writers, as the table of formats (output_formats.cpp)
// lists them. A format whose library this kinsim was built without has
// writers that only say so (no_hdf5.cpp, no_netcdf.cpp).
#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "output_formats.hpp"

namespace cli {

std::unique_ptr<RunWriter> csv_run(std::FILE* file, const std::string& path, const RunFile& run, std::string& error);
std::string csv_sweep(std::FILE* file, const std::string& path, const SweepData& data);

bool hdf5_available();
std::unique_ptr<RunWriter> hdf5_run(std::FILE* file, const std::string& path, const RunFile& run, std::string& error);
std::string hdf5_sweep(std::FILE* file, const std::string& path, const SweepData& data);

bool netcdf_available();
std::unique_ptr<RunWriter> netcdf_run(std::FILE* file, const std::string& path, const RunFile& run, std::string& error);
std::string netcdf_sweep(std::FILE* file, const std::string& path, const SweepData& data);

// A run's rows, kept until the end by a format that writes its file whole:
// times, and one value per column of each row in the table's units.
struct HeldRun {
  std::vector<double> times;
  std::vector<double> values;  // rows x columns
};
using WriteHeld = std::string (*)(std::FILE* file, const std::string& path, const RunFile& run, const HeldRun& rows);
std::unique_ptr<RunWriter> held_run(std::FILE* file, const std::string& path, const RunFile& run, WriteHeld write);

// Writes a file image made in memory into file; "" or the message.
std::string write_image(std::FILE* file, const std::string& path, const void* image, std::size_t size);

}  // namespace cli
