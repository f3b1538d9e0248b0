// Finding the files a mechanism includes: next to the file that includes
// them, then in each directory given, then in each of KINSIM_MECH_PATH
// (colon-separated).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mech/parse.hpp"
#include "syntax.hpp"

namespace mech::detail {

// The whole file at path, or nothing with error "cannot read PATH: reason".
std::optional<std::string> read_whole_file(const std::string& path, std::string& error);

class IncludeSearch final : public Includer {
 public:
  explicit IncludeSearch(std::vector<std::string> dirs);
  std::optional<SourceId> open(Sources& sources, SourceId from, const std::string& name,
                               std::string& error) const override;

 private:
  std::vector<std::string> dirs_;  // the directories given, then KINSIM_MECH_PATH's
};

// parse() with the includer that finds the file's includes.
ParseResult parse_with(std::string_view text, const std::string& file_name, const Includer* includer);

}  // namespace mech::detail
