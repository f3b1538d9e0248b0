#include "platform/data_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace platform {
namespace {

volatile int data_fd = -1;
std::string data_path;

std::string full_path(const char* name) {
  if (name[0] == '/') return name;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return name;
  std::string path = cwd;
  if (path.back() != '/') path += '/';
  return path + name;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string IoFailure::message() const {
  return "I/O error on unit " + std::to_string(DATA_UNIT) + ": " + action + " " + path + ": " +
         std::strerror(error);
}

bool open_data_file(const char* name, IoFailure& failure) {
  close_data_file();
  data_path = full_path(name);
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    failure = {"cannot create or empty", data_path, errno};
    return false;
  }
  data_fd = fd;
  return true;
}

bool append_data_record(std::string_view record, IoFailure& failure) {
  std::string line(record);
  line += "\r\n";
  if (data_fd < 0) {
    failure = {"cannot write a record to", data_path, EBADF};
    return false;
  }
  if (!write_all(data_fd, line.data(), line.size())) {
    failure = {"cannot write a record to", data_path, errno};
    return false;
  }
  return true;
}

void close_data_file() {
  const int fd = data_fd;
  data_fd = -1;
  if (fd >= 0) ::close(fd);
}

}  // namespace platform
