#include "mech/diagnostic.hpp"

#include <algorithm>
#include <string_view>

namespace mech {

namespace {

// One character of a line as a terminal is to show it: the bytes it takes,
// the text shown for them, and the columns it counts (the reader counts
// every byte that does not continue a UTF-8 sequence).
struct Shown {
  std::size_t bytes;
  std::string text;
  int columns;
};

std::string hex_escape(const char* prefix, unsigned value, int digits) {
  static const char* hex = "0123456789abcdef";
  std::string s(prefix);
  for (int d = digits - 1; d >= 0; --d) s += hex[(value >> (4 * d)) & 15];
  return s;
}

// Control characters (which a terminal would obey: ESC sequences, BEL, the
// 8-bit ones) and bytes that are not UTF-8 are shown escaped, NUL as \0, so
// that a line quoted from a damaged file can neither drive the terminal nor
// cut the message short.
Shown shown_at(std::string_view line, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(line[i]);
  const int columns = (c & 0xC0) != 0x80 ? 1 : 0;
  if (c == 0) return {1, "\\0", columns};
  if (c == '\t') return {1, "\t", columns};
  if (c < 0x20 || c == 0x7F) return {1, hex_escape("\\x", c, 2), columns};
  if (c < 0x80) return {1, std::string(1, static_cast<char>(c)), columns};
  std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (length == 0 || c > 0xF4 || i + length > line.size()) return {1, hex_escape("\\x", c, 2), columns};
  unsigned code = c & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char d = static_cast<unsigned char>(line[i + k]);
    if ((d & 0xC0) != 0x80) return {1, hex_escape("\\x", c, 2), columns};
    code = (code << 6) | (d & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {1, hex_escape("\\x", c, 2), columns};
  if (code < 0xA0) return {length, hex_escape("\\u", code, 4), 1};  // C1 controls
  return {length, std::string(line.substr(i, length)), 1};
}

std::string escaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const Shown s = shown_at(text, i);
    out += s.text;
    i += s.bytes;
  }
  return out;
}

}  // namespace

namespace {

// "FILE:LINE:COLUMN" ("FILE" for the whole file).
std::string place(const Diagnostic& d) {
  std::string out = escaped(d.file);
  if (d.at.line > 0) {
    out += ':';
    out += std::to_string(d.at.line);
    out += ':';
    out += std::to_string(d.at.column);
  }
  return out;
}

}  // namespace

std::string render(const Diagnostic& d) {
  const char* severity = d.severity == Severity::error ? "error" : "warning";
  // Built by appending (GCC 12 misreads a chain of + on strings at -O3).
  std::string out = place(d);
  out.append(": ").append(severity).append(": ").append(escaped(d.message)).append("\n");
  std::string note;
  if (!d.note.empty()) note.append(place(d)).append(": note: ").append(escaped(d.note)).append("\n");
  if (d.at.line <= 0) return out.append(note);
  // Under the column: a tab where the line has a tab, so the caret lines up
  // however tabs are shown; a blank for each other character shown.
  std::string line, under;
  int column = 1;
  for (std::size_t i = 0; i < d.source_line.size();) {
    const Shown s = shown_at(d.source_line, i);
    if (column < d.at.column) {
      for (const char c : s.text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) under += c == '\t' ? '\t' : ' ';
      column += s.columns;
    }
    line += s.text;
    i += s.bytes;
  }
  under.append(static_cast<std::size_t>(std::max(0, d.at.column - column)), ' ');
  return out + line + "\n" + under + "^\n" + note;
}

std::size_t error_count(const std::vector<Diagnostic>& diagnostics) {
  return static_cast<std::size_t>(std::count_if(diagnostics.begin(), diagnostics.end(),
                                                [](const Diagnostic& d) { return d.severity == Severity::error; }));
}

}  // namespace mech
