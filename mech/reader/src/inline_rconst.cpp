/*
 * Turns the tokens of an inlined rate block into named quantities. The tokens are first regrouped
 * into statements, and each one shaped NAME = expression goes through the expression parser that
 * reactions use for their rates. An accepted quantity is appended along with its name, so later
 * statements are parsed with that name in the list. A statement that fails is reported and the
 * next one is read, but going over the limit on quantities ends the block.
 */
#include "inline_rconst.hpp"

#include <utility>

#include "mech/environment.hpp"
#include "name_case.hpp"
#include "rate_parser.hpp"

namespace mech::detail {

namespace {

bool comment_start(const Token& t) { return !t.text.empty() && t.text.front() == '!'; }
bool continuation(const Token& t) { return t.text == "&"; }

// The statements of the block: runs of tokens ended by a line end (unless
// the line ends in &) or ';', comments and continuation marks left out.
std::vector<std::vector<Token>> statements(const std::vector<Token>& tokens, std::size_t begin, std::size_t end) {
  std::vector<std::vector<Token>> out;
  std::vector<Token> current;
  bool continued = false;
  int line = -1;
  // Empty runs are dropped, so each statement returned has at least one token and the caller may
  // use front() unchecked.
  const auto finish = [&] {
    if (!current.empty()) out.push_back(std::move(current));
    current.clear();
  };
  for (std::size_t i = begin; i < end; ++i) {
    const Token& t = tokens[i];
    if (t.where.at.line != line) {
      // 'A = B &' followed by a line '+ C' stays one statement, A = B + C; without the mark the
      // second line would start its own.
      if (!continued) finish();
      continued = false;
      line = t.where.at.line;
    }
    if (comment_start(t)) {
      while (i + 1 < end && tokens[i + 1].where.at.line == line) ++i;
      continue;
    }
    if (continuation(t)) {
      continued = true;
      continue;
    }
    if (t.kind == Tok::semicolon) {
      finish();
      continue;
    }
    current.push_back(t);
  }
  finish();
  return out;
}

}  // namespace

bool is_rconst_block(std::string_view kind) {
  return kind == "F90_RCONST" || kind == "C_RCONST" || kind == "F90_RCONST_USE";
}

void read_inline_rconst(const std::vector<Token>& tokens, std::size_t begin, std::size_t end, Syntax& syntax,
                        Findings& findings) {
  for (std::vector<Token>& s : statements(tokens, begin, end)) {
    const Token& first = s.front();
    const std::string word = upper(first.text);
    if (first.kind == Tok::name && (word == "USE" || word == "CALL")) continue;
    // The size is tested before s[1] is read; three tokens are the least an assignment can have.
    if (first.kind != Tok::name || s.size() < 3 || s[1].kind != Tok::equals) {
      std::string message = "line ";
      message.append(std::to_string(first.where.at.line))
          .append(" of the #INLINE block is not a plain assignment NAME = expression; it is skipped");
      findings.warning(first.where, std::move(message));
      continue;
    }
    if (syntax.quantities.size() >= MAX_FILE_QUANTITIES) {
      std::string message = "more than ";
      message.append(std::to_string(MAX_FILE_QUANTITIES)).append(" quantities assigned");
      findings.error(first.where, std::move(message));
      return;
    }
    std::vector<Token> expression(s.begin() + 2, s.end());
    // The parser needs an end token to stop at. This one takes the place of the statement's last
    // token, so an error at the end still points into the source.
    Token stop = expression.back();
    stop.kind = Tok::end;
    stop.text = {};
    expression.push_back(stop);
    std::vector<std::string> species;
    std::size_t pos = 0;
    auto result = read_expression(expression, pos, true, FileNames{&syntax.quantity_names, &species});
    if (!result.expression) {
      // error.token counts within expression, not within the block's tokens.
      findings.error(expression[result.error.token].where, std::move(result.error.message), std::move(result.error.note));
      continue;
    }
    if (expression[pos].kind != Tok::end) {
      std::string message = "unexpected text after the value of ";
      message.append(first.text);
      findings.error(expression[pos].where, std::move(message));
      continue;
    }
    // Added only once the expression is accepted, so a quantity's own name is not in the list
    // while its value is first parsed. Both lists grow together to keep their indexes matched.
    syntax.quantity_names.emplace_back(first.text);
    syntax.quantities.push_back({std::string(first.text), first.where, std::move(*result.expression), std::move(species)});
  }
}

}  // namespace mech::detail
