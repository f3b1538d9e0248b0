#include "source.hpp"

#include <algorithm>
#include <utility>

namespace mech::detail {

SourceId Sources::add(std::string name, std::string text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) starts.push_back(at + 1);
  sources_.push_back({std::move(name), std::move(text), std::move(starts)});
  return static_cast<SourceId>(sources_.size() - 1);
}

std::string_view Sources::line_text(const Location& where) const {
  const std::string_view text = sources_[where.source].text;
  // From the offset back to the line's start and on to its end: no count
  // of the lines before it.
  std::size_t begin = std::min(where.offset, text.size());
  while (begin > 0 && text[begin - 1] != '\n') --begin;
  std::size_t end = text.find('\n', begin);
  if (end == std::string_view::npos) end = text.size();
  if (end > begin && text[end - 1] == '\r') --end;
  return text.substr(begin, end - begin);
}

Diagnostic Sources::diagnose(const Location& where, Severity severity, std::string message) const {
  Diagnostic d;
  d.file = sources_[where.source].name;
  d.at = where.at;
  d.severity = severity;
  d.message = std::move(message);
  d.source_line = std::string(line_text(where));
  return d;
}

Location locate(const Sources& sources, SourceId id, std::size_t offset) {
  const Source& source = sources[id];
  const std::size_t end = std::min(offset, source.text.size());
  // The last line that starts at or before end (the first starts at 0).
  const auto line = std::upper_bound(source.line_starts.begin(), source.line_starts.end(), end) - 1;
  Location where{id, {static_cast<int>(line - source.line_starts.begin()) + 1, 1}, offset};
  for (std::size_t i = *line; i < end; ++i)
    if ((static_cast<unsigned char>(source.text[i]) & 0xC0) != 0x80) ++where.at.column;
  return where;
}

}  // namespace mech::detail
