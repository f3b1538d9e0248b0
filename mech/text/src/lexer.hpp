// The tokens of a mechanism file, each with its place. Comments ({ ... },
// // to the end of the line) and blanks are dropped here; a '#' that is the
// first non-blank character of a line opens a keyword token.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "findings.hpp"
#include "source.hpp"

namespace mech::detail {

enum class Tok {
  end,
  number,     // 1, 2.5, .5, 1e-3, 1.0D-12, 1.0_dp
  name,       // [A-Za-z_][A-Za-z0-9_]*
  bad_word,   // a run of other characters that is neither
  keyword,    // #WORD at the start of a line; text without '#'
  tag,        // <...> on one line; text without the brackets
  plus, minus, star, slash, power,  // power: ** or ^
  lparen, rparen, comma, equals, colon, semicolon,
};

struct Token {
  Tok kind = Tok::end;
  std::string_view text;    // the characters of the token in the source
  Location where;           // of its first character
  double number = 0;        // value of a number token
};

const char* describe(Tok kind);

// Reads all tokens of one source; lexical errors (an unclosed comment or
// tag) go to findings. The last token is Tok::end.
class Lexer {
 public:
  Lexer(const Sources& sources, SourceId source, Findings& findings);
  std::vector<Token> tokens();

 private:
  void skip_blanks_and_comments();
  Token word();
  Token make(Tok kind, std::size_t begin, std::size_t end);
  void error(std::size_t offset, std::string message);

  const Sources& sources_;
  std::string_view text_;
  SourceId source_;
  Findings& findings_;
  std::size_t pos_ = 0;
  std::size_t line_start_ = 0;
  int line_ = 1;
  bool at_line_start_ = true;  // only blanks since the start of the line
  int column_line_ = 0;             // the line of the last column computed,
  std::size_t column_offset_ = 0;   // its byte offset,
  int column_ = 1;                  // and its column
};

}  // namespace mech::detail
