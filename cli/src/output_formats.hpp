// The formats --out writes, one entry each, as the options and the rate
// laws are tables: the suffixes that choose it, whether it streams, what it
// holds in memory until the end, and its writers for one run (row by row)
// and for a sweep (all cases at once). `kinsim run`, `kinsim sweep`, their
// --help and Python's EnsembleResult.save all pick from this one table.
//
// Every writer writes into a stream the command has already opened, locked
// and emptied (output_file.hpp): none opens the path itself, so each keeps
// the safeties of that file (never an input, never another kinsim's, left
// as it was when the command stops early).
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sweep_data.hpp"
#include "table.hpp"

namespace cli {

// What a run's file says besides its rows.
struct RunFile {
  std::vector<TableColumn> columns;
  std::optional<TableUnits> units;  // empty: the file's own units
  // "" for the state's concentrations; else what the columns are, per
  // second ("reaction rates", "budget of O3"): files that label their
  // values say so, with the units per second.
  std::string quantity;
  std::string mechanism_name;
  std::string mechanism_sha256;
  std::string settings_json;
  std::string version;
};

// One run's table, written as the rows come.
class RunWriter {
 public:
  virtual ~RunWriter() = default;
  // The row at t of the state y; false (errno set) when the file refused it.
  virtual bool row(double t, std::span<const double> y) = 0;
  // Everything not yet in the file; "" or what went wrong, as a message.
  virtual std::string finish() = 0;
};

struct OutputFormat {
  std::string_view name;                     // as --help and messages say it
  std::array<std::string_view, 2> suffixes;  // that choose it ("" for none)
  bool streams;                              // each row reaches the file when it is made
  // Memory the file takes while it is made, beyond the rows a sweep holds
  // anyway: per value of the states and per case.
  double held_bytes_per_value;
  double held_bytes_per_case;
  bool (*available)();  // built into this kinsim
  std::string_view missing;  // the Debian package that brings it, for the message when it is not
  // file: open and emptied; path names it in messages. Null and a message
  // in error when the header cannot be written.
  std::unique_ptr<RunWriter> (*run)(std::FILE* file, const std::string& path, const RunFile& run, std::string& error);
  // "" or what went wrong.
  std::string (*sweep)(std::FILE* file, const std::string& path, const SweepData& data);
};

std::span<const OutputFormat> output_formats();

// The most memory a command may take for what it holds until its file is
// written (a sweep's rows, a run's rows for a format that does not
// stream): beyond it the command is refused before it starts, rather than
// left to run out part way.
inline constexpr double MEMORY_LIMIT = 2e9;

// What a run holds for format until the end: its rows (the time and one
// value per column) and the library's copy; 0 for a format that streams.
double run_held_bytes(const OutputFormat& format, std::size_t rows, std::size_t columns);

// The format whose suffix ends path, or null when none does.
const OutputFormat* format_by_suffix(const std::string& path);

// The format the command line writes to path: by its suffix, CSV for any
// other name (standard output, /dev/null, a pipe, table.txt).
const OutputFormat& format_of(const std::string& path);

// "cannot write PATH: this kinsim was built without FORMAT (package)".
std::string format_missing(const OutputFormat& format, const std::string& path);

// The lines of --out's help that list the formats.
std::string formats_help();

}  // namespace cli
