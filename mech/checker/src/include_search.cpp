#include "include_search.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>


namespace mech::detail {

std::optional<std::string> read_whole_file(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = "cannot read " + path + ": " + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

namespace {

// Why a place that is not a regular file cannot be read as one.
std::string not_a_file(std::filesystem::file_type type, const std::error_code& ec) {
  using std::filesystem::file_type;
  switch (type) {
    case file_type::directory: return std::strerror(EISDIR);
    case file_type::fifo: return "not a regular file (a FIFO)";
    case file_type::character: return "not a regular file (a character device)";
    case file_type::block: return "not a regular file (a block device)";
    case file_type::socket: return "not a regular file (a socket)";
    default: return ec ? ec.message() : "not a regular file";
  }
}

}  // namespace

IncludeSearch::IncludeSearch(std::vector<std::string> dirs) : dirs_(std::move(dirs)) {
  const char* path = std::getenv("KINSIM_MECH_PATH");
  for (std::string_view rest = path ? path : ""; !rest.empty();) {
    const std::size_t colon = rest.find(':');
    if (colon != 0) dirs_.emplace_back(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
}

std::optional<SourceId> IncludeSearch::open(Sources& sources, SourceId from, const std::string& name,
                                            std::string& error) const {
  namespace fs = std::filesystem;
  std::vector<fs::path> places;
  const fs::path written(name);
  if (written.is_absolute()) {
    places.push_back(written);
  } else {
    places.push_back(fs::path(sources[from].name).parent_path() / written);
    for (const std::string& dir : dirs_) places.push_back(fs::path(dir) / written);
  }
  // KPP's own includes name a file without its ".kpp" ("#INCLUDE atoms").
  if (!written.has_extension())
    for (std::size_t i = 0, n = places.size(); i < n; ++i) places.push_back(places[i].string() + ".kpp");
  // A place that holds something other than a file (a directory, a FIFO,
  // /dev/zero, a loop of links) is passed over for a later one, and its
  // reason is the error when no place holds a file. Whether the bytes are
  // text is the reader's to say, at their own line.
  std::string unreadable;
  for (const fs::path& place : places) {
    std::error_code ec;
    const fs::file_status status = fs::status(place, ec);
    if (status.type() == fs::file_type::not_found) continue;
    const std::string path = place.lexically_normal().string();
    if (status.type() != fs::file_type::regular) {
      if (unreadable.empty()) unreadable = "cannot read " + path + ": " + not_a_file(status.type(), ec);
      continue;
    }
    auto text = read_whole_file(path, error);
    if (!text) return std::nullopt;
    return sources.add(path, std::move(*text));
  }
  if (!unreadable.empty()) error = std::move(unreadable);
  else
    error = "cannot find '" + name + "' next to " + sources[from].name +
            (dirs_.empty() ? "" : " nor in the include directories");
  return std::nullopt;
}

}  // namespace mech::detail
