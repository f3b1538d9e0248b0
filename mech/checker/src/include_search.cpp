#include "include_search.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "text_check.hpp"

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
  for (const fs::path& place : places) {
    std::error_code ec;
    if (!fs::is_regular_file(place, ec)) continue;
    const std::string path = place.lexically_normal().string();
    auto text = read_whole_file(path, error);
    if (!text) return std::nullopt;
    if (const auto bad = find_non_text(*text)) {
      error = path + " is not a text file (byte " + std::to_string(*bad) + ")";
      return std::nullopt;
    }
    return sources.add(path, std::move(*text));
  }
  error = "cannot find '" + name + "' next to " + sources[from].name +
          (dirs_.empty() ? "" : " nor in the include directories");
  return std::nullopt;
}

}  // namespace mech::detail
