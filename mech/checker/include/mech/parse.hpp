// Reading a mechanism file.
//
// The file is a sequence of sections, each opened by a keyword line (a
// line whose first non-blank character is '#'):
//   #EQUATIONS   statements  [<TAG>] reactants = products : rate ;
//   #INITVALUES  statements  NAME = value ;   TEMP = value ;
//                (also CFACTOR = f ; which multiplies every value, and
//                 ALL_SPEC = v ; the value of every species not listed)
// Comments are { ... } (may span lines) and // to the end of the line.
// KPP's #INCLUDE, #DEFVAR, #DEFFIX, #SETVAR, #SETFIX, #ATOMS, #CHECK,
// #CHECKALL, #LOOKAT, #LOOKATALL, #MONITOR are read; its code-generator
// commands (#LANGUAGE, ...) are a warning of no effect. Any other keyword
// is a warning and its section is skipped up to the next keyword line;
// #INLINE is skipped up to #ENDINLINE but for the run settings its
// ..._INIT code assigns. The grammar and the rate language are in
// docs/mechanisms.md and rate_expression.hpp.
//
// Every statement is read even after an error: the reader reports the
// error and goes on at the next statement (after the next ';', or at the
// start of the next line when a ';' seems to be missing). It stops after
// MAX_ERRORS errors. A mechanism is returned only when there are no errors;
// warnings travel with it (Mechanism::warnings()) and in `diagnostics`.
//
// parse() is pure and reentrant. load() reads the file first; a file that
// cannot be read gives io_error (the path and the system's reason) and no
// diagnostics.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mech/diagnostic.hpp"
#include "mech/mechanism.hpp"

namespace mech {

inline constexpr std::size_t MAX_ERRORS = 20;

struct ParseResult {
  std::optional<Mechanism> mechanism;   // present exactly when no errors
  std::vector<Diagnostic> diagnostics;  // errors and warnings, in file order
  bool stopped_early = false;           // MAX_ERRORS reached, the rest unread
  bool ok() const { return mechanism.has_value(); }
};

ParseResult parse(std::string_view text, const std::string& file_name);

struct LoadResult {
  std::string io_error;  // "cannot read PATH: reason", empty when read
  ParseResult parsed;
  bool ok() const { return io_error.empty() && parsed.ok(); }
};

// #INCLUDE name is found next to the file that includes it, then in each
// of include_dirs, then in each directory of KINSIM_MECH_PATH
// (colon-separated); "atoms" falls back to a built-in periodic table.
// parse() finds only the built-in atoms.
LoadResult load(const std::string& path, const std::vector<std::string>& include_dirs = {});

// Reads again the files a mechanism was read from (Mechanism::files() and
// file_texts(), the main file first), without the file system: each
// #INCLUDE takes the next of them, in the order they were read. A file
// that names another than the one its #INCLUDE asks for is an error.
ParseResult parse_files(const std::vector<std::string>& names, const std::vector<std::string>& texts);

}  // namespace mech
