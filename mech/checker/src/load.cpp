/*
 * Reads a mechanism file and parses it along with its includes; if the file itself cannot be read,
 * only io_error is set.
 */
#include "include_search.hpp"
#include "mech/parse.hpp"

namespace mech {

LoadResult load(const std::string& path, const std::vector<std::string>& include_dirs) {
  LoadResult result;
  auto text = detail::read_whole_file(path, result.io_error);
  if (!text) return result;
  const detail::IncludeSearch search(include_dirs);
  result.parsed = detail::parse_with(*text, path, &search);
  return result;
}

}  // namespace mech
