// The texts a mechanism is read from, each with its name, and places in
// them. A place names its text by id, so that a file read from inside
// another keeps its own name and lines in every diagnostic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "mech/diagnostic.hpp"

namespace mech::detail {

using SourceId = std::uint32_t;

struct Source {
  std::string name;  // as it was named to the reader
  std::string text;
  std::vector<std::size_t> line_starts;  // the offset of each line's first byte, from 0
};

// A place in one source: line and column (code points), and the byte
// offset for slicing its text.
struct Location {
  SourceId source = 0;
  Position at{1, 1};
  std::size_t offset = 0;
};

// Sources are added, never removed; a reference or a view into one stays
// valid while the table lives (a deque does not move its elements).
class Sources {
 public:
  SourceId add(std::string name, std::string text);
  const Source& operator[](SourceId id) const { return sources_[id]; }
  std::size_t size() const { return sources_.size(); }

  // The line at.line of the source, without its line end.
  std::string_view line_text(const Location& where) const;
  // The diagnostic at a place, its source line quoted.
  Diagnostic diagnose(const Location& where, Severity severity, std::string message) const;

 private:
  std::deque<Source> sources_;
};

// The place of byte `offset` in the source's text: its line found among the
// line starts, its column counted from that line's start.
Location locate(const Sources& sources, SourceId id, std::size_t offset);

}  // namespace mech::detail
