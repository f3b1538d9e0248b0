// The files a command writes (--out, --plot), made safe before any work:
//
// - None may be the same file as a file the command reads, nor two of them
//   the same file (same device and inode, so ./m.eqn, a symlink or a hard
//   link count as the file itself): bad input, status 2, nothing touched.
// - Each is opened before the run, without truncating it, so a path that
//   cannot be written is found before any work (status 1).
// - Each regular file is locked (flock, exclusive) until the command ends.
//   A second kinsim writing to a file one is still writing is refused
//   (status 1) and leaves that file alone.
// - A file is emptied only when the command starts to write it; one the
//   command never writes (a plot after a failed run) is left as it was, or
//   removed again when this command created it.
// Devices and pipes (/dev/null, /dev/stdout) are written as they are,
// neither compared nor locked. A command that writes a pipe holds the
// signals of a write (platform/write_signals.hpp) so that a reader that
// leaves is a failed write with its message, not a death by SIGPIPE.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

class OutputFiles {
 public:
  OutputFiles() = default;
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  // Closes every file, and removes those it created and never started.
  ~OutputFiles();

  // Opens every path of outputs (an empty one is skipped: standard output)
  // against the files read. Returns EXIT_OK, or the status after writing
  // the reason to standard error; on failure nothing is left created.
  int open(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);
  // The same, with the reason in message (without "kinsim: ") instead.
  int open(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs, std::string& message);

  // The stream of outputs[i] (standard output for an empty path), emptied
  // now if it is a regular file. It stays owned here; close() it to see
  // whether the last bytes were written.
  std::FILE* start(std::size_t i);

  // Closes the stream of outputs[i]; false (errno set) when its last
  // bytes could not be written.
  bool close(std::size_t i);

  // Whether an output is a pipe or a FIFO (not standard output itself):
  // one whose reader may leave while the command still writes.
  bool writes_a_pipe() const;

 private:
  struct File {
    std::string path;
    int fd = -1;
    bool created = false;  // by this command, and locked: removed again if never started
    bool regular = false;
    bool pipe = false;
    std::FILE* stream = nullptr;
  };
  void discard();
  std::vector<File> files_;
};

// Flushes standard output; on failure says so on standard error
// ("kinsim: cannot write standard output: reason") and returns EXIT_IO.
int finish_standard_output();
// Writes text to standard output and finishes it: a failed write is said
// with its own reason, which a later flush no longer knows.
int write_standard_output(std::string_view text);

}  // namespace cli
