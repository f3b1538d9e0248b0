// What the reader says about a mechanism file: one diagnostic per finding,
// each at a place in the file.
//
// render() writes a diagnostic the way compilers do:
//   FILE:LINE:COLUMN: error: message
//   <the source line, as it is in the file>
//   <blanks (tabs where the line has tabs)>^
// LINE and COLUMN are 1-based; COLUMN counts characters (UTF-8 code points),
// not bytes. Control characters and bytes that are not UTF-8 are shown
// escaped (\x1b, \0, \u009b), the caret counting the escapes' width. A diagnostic about the whole file (line 0) has no source line
// and renders as "FILE: error: message". A note follows as
//   FILE:LINE:COLUMN: note: text
#pragma once

#include <string>
#include <vector>

namespace mech {

enum class Severity { error, warning };

// A place in the source text: 1-based line and column (code points).
struct Position {
  int line = 0;
  int column = 0;
};

struct Diagnostic {
  std::string file;         // as it was named to the reader
  Position at;
  Severity severity = Severity::error;
  std::string message;      // no trailing newline, no "error: " prefix
  std::string source_line;  // the whole line at.line, without its line end
  std::string note;         // a hint shown on a line of its own after the caret, or empty
};

// The rendered text, ending with a newline after the caret line.
std::string render(const Diagnostic& diagnostic);

// How many of the diagnostics are errors.
std::size_t error_count(const std::vector<Diagnostic>& diagnostics);

}  // namespace mech
