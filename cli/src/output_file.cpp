#include "output_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/command.hpp"

namespace cli {
namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

OutputFiles::~OutputFiles() { discard(); }

void OutputFiles::discard() {
  for (File& f : files_) {
    // Removed while still locked, so no other run can have begun on it.
    if (f.created && f.stream == nullptr && f.fd >= 0) ::unlink(f.path.c_str());
    if (f.stream != nullptr && f.stream != stdout) std::fclose(f.stream);
    else if (f.stream == nullptr && f.fd >= 0) ::close(f.fd);
  }
  files_.clear();
}

int OutputFiles::open(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
  std::string message;
  const int status = open(inputs, outputs, message);
  if (status != EXIT_OK) std::fprintf(stderr, "kinsim: %s\n", message.c_str());
  return status;
}

int OutputFiles::open(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                      std::string& message) {
  discard();
  auto fail = [&](int status, const std::string& reason) {
    message = reason;
    discard();
    return status;
  };
  // Each file is compared and locked as soon as it is open: a file created
  // here is then always locked before it could be removed again, so a run
  // that gives up never removes a file another run has taken meanwhile.
  std::vector<struct stat> opened(outputs.size());
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    File& f = files_.emplace_back();
    f.path = outputs[i];
    if (f.path.empty()) continue;
    // Never O_TRUNC: the file may turn out to be an input, or another run's.
    f.fd = ::open(f.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const bool created = f.fd >= 0;
    if (f.fd < 0 && errno == EEXIST) f.fd = ::open(f.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (f.fd < 0) return fail(EXIT_IO, "cannot write " + f.path + ": " + std::strerror(errno));
    if (::fstat(f.fd, &opened[i]) != 0) return fail(EXIT_IO, "cannot write " + f.path + ": " + std::strerror(errno));
    f.regular = S_ISREG(opened[i].st_mode);
    f.pipe = S_ISFIFO(opened[i].st_mode) || S_ISSOCK(opened[i].st_mode);
    if (!f.regular) continue;
    for (const std::string& input : inputs) {
      struct stat read {};
      if (::stat(input.c_str(), &read) == 0 && same_file(read, opened[i]))
        return fail(EXIT_BAD_INPUT, "cannot write " + f.path + ": it is " + input + ", which this command reads");
    }
    for (std::size_t j = 0; j < i; ++j)
      if (files_[j].regular && same_file(opened[j], opened[i]))
        return fail(EXIT_BAD_INPUT, (outputs[j] == f.path ? f.path + " is given as two outputs"
                                                          : outputs[j] + " and " + f.path + " are the same file") +
                                        ": each output needs its own");
    // A file system without locks (some network mounts) is written unlocked.
    if (::flock(f.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
      return fail(EXIT_IO, "cannot write " + f.path + ": another kinsim is writing it");
    f.created = created;
  }
  return EXIT_OK;
}

std::FILE* OutputFiles::start(std::size_t i) {
  File& f = files_.at(i);
  if (f.stream != nullptr) return f.stream;
  if (f.path.empty()) return f.stream = stdout;
  if (f.regular && ::ftruncate(f.fd, 0) != 0) return nullptr;
  f.stream = ::fdopen(f.fd, "w");
  return f.stream;
}

bool OutputFiles::close(std::size_t i) {
  File& f = files_.at(i);
  if (f.stream == stdout) return std::fflush(stdout) == 0;
  if (f.stream == nullptr) return true;
  const bool ok = std::fclose(f.stream) == 0;
  f.stream = nullptr;
  f.fd = -1;
  return ok;
}

bool OutputFiles::writes_a_pipe() const {
  for (const File& f : files_)
    if (f.pipe) return true;
  return false;
}

int finish_standard_output() {
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return EXIT_OK;
  // An error met by an earlier write has left errno to other calls since.
  std::fprintf(stderr, "kinsim: cannot write standard output: %s\n", std::strerror(flushed ? EIO : errno));
  return EXIT_IO;
}

int write_standard_output(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && errno != 0) {
    const int error = errno;
    std::fprintf(stderr, "kinsim: cannot write standard output: %s\n", std::strerror(error));
    return EXIT_IO;
  }
  return finish_standard_output();
}

}  // namespace cli
