#include "output_formats.hpp"

#include "format_writers.hpp"

namespace cli {
namespace {

bool always() { return true; }

// CSV first: it is the format of every name no other suffix claims. HDF5
// holds a second copy of the rows (the file made in memory before it is
// written); netCDF is counted the same, though it makes its file in a
// temporary one (a bound, not a measure), with some bytes per case for
// the strings and statistics.
constexpr std::array FORMATS = {
    OutputFormat{.name = "CSV", .suffixes = {".csv", ""}, .streams = true, .held_bytes_per_value = 0,
                 .held_bytes_per_case = 0, .available = always, .missing = "", .run = csv_run, .sweep = csv_sweep},
    OutputFormat{.name = "HDF5", .suffixes = {".h5", ".hdf5"}, .streams = false, .held_bytes_per_value = 8,
                 .held_bytes_per_case = 4 * sizeof(std::string) + 8.0 * 10, .available = hdf5_available,
                 .missing = "libhdf5-dev", .run = hdf5_run, .sweep = hdf5_sweep},
    OutputFormat{.name = "netCDF-4", .suffixes = {".nc", ""}, .streams = false, .held_bytes_per_value = 8,
                 .held_bytes_per_case = 4 * sizeof(std::string) + 8.0 * 10, .available = netcdf_available,
                 .missing = "libnetcdf-dev", .run = netcdf_run, .sweep = netcdf_sweep},
};

bool ends_with(const std::string& text, std::string_view end) {
  return !end.empty() && text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::span<const OutputFormat> output_formats() { return FORMATS; }

double run_held_bytes(const OutputFormat& format, std::size_t rows, std::size_t columns) {
  if (format.streams) return 0;
  const double values = static_cast<double>(rows) * static_cast<double>(columns + 1);
  return values * (8.0 + format.held_bytes_per_value);
}

const OutputFormat* format_by_suffix(const std::string& path) {
  for (const OutputFormat& f : FORMATS)
    for (const std::string_view suffix : f.suffixes)
      if (ends_with(path, suffix)) return &f;
  return nullptr;
}

const OutputFormat& format_of(const std::string& path) {
  const OutputFormat* f = format_by_suffix(path);
  return f != nullptr ? *f : FORMATS.front();
}

std::string format_missing(const OutputFormat& format, const std::string& path) {
  return "cannot write " + path + ": this kinsim was built without " + std::string(format.name) + " (" +
         std::string(format.missing) + ")";
}

std::string formats_help() {
  std::string text;
  for (const OutputFormat& f : FORMATS) {
    std::string suffixes;
    for (const std::string_view s : f.suffixes)
      if (!s.empty()) suffixes += (suffixes.empty() ? "" : ", ") + std::string(s);
    text += "  " + suffixes + std::string(12 - std::min<std::size_t>(suffixes.size(), 11), ' ') + std::string(f.name);
    text += f.streams ? ", each row as it is made" : ", written whole at the end";
    if (!f.available()) text += " (not in this build: " + std::string(f.missing) + ")";
    text += '\n';
  }
  return text + "  any other name: CSV (standard output, a pipe, /dev/null)\n";
}

}  // namespace cli
