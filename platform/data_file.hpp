// The data file: one text file on unit 4, opened for writing only, each
// record handed to the operating system as soon as it is written.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline constexpr int DATA_UNIT = 4;

// What went wrong, for the front end's report of a fatal failure.
struct IoFailure {
  std::string action;  // "cannot create or empty" or "cannot write a record to"
  std::string path;    // the file's full path
  int error = 0;       // errno

  // "I/O error on unit 4: cannot ... /full/path: <reason>"
  std::string message() const;
};

// Creates name (or truncates it) in the current directory. False on failure,
// with failure filled in.
bool open_data_file(const char* name, IoFailure& failure);

// Writes record and CR LF with one system call per record.
bool append_data_record(std::string_view record, IoFailure& failure);

// Closes the file if it is open. Async-signal-safe, so that a hang-up or a
// closed window can close it from a handler.
void close_data_file();

}  // namespace platform
