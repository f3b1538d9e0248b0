#include "lexer.hpp"

#include <cstdlib>
#include <string>

namespace mech::detail {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }
bool is_delimiter(char c) {
  switch (c) {
    case ' ': case '\t': case '\r': case '\n': case '\f': case '\v':
    case '+': case '-': case '*': case '/': case '^': case '(': case ')': case ',':
    case '=': case ':': case ';': case '<': case '>': case '{': case '}':
      return true;
    default:
      return false;
  }
}

// digits [. digits] [eEdD], with at least one digit: a number whose
// exponent sign comes next.
bool awaits_exponent_sign(std::string_view w) {
  if (w.size() < 2) return false;
  const char last = w.back();
  if (last != 'e' && last != 'E' && last != 'd' && last != 'D') return false;
  bool digit = false, point = false;
  for (std::size_t i = 0; i + 1 < w.size(); ++i) {
    if (is_digit(w[i])) digit = true;
    else if (w[i] == '.' && !point) point = true;
    else return false;
  }
  return digit;
}

// Number syntax: (digits[.digits*] | .digits) [(e|E|d|D)[+-]digits] [_kind].
// Writes the value on success.
bool read_number(std::string_view w, double& value) {
  std::size_t i = 0, digits = 0;
  std::string plain;
  while (i < w.size() && is_digit(w[i])) plain += w[i++], ++digits;
  if (i < w.size() && w[i] == '.') {
    plain += w[i++];
    while (i < w.size() && is_digit(w[i])) plain += w[i++], ++digits;
  }
  if (digits == 0) return false;
  if (i < w.size() && (w[i] == 'e' || w[i] == 'E' || w[i] == 'd' || w[i] == 'D')) {
    plain += 'e';
    ++i;
    if (i < w.size() && (w[i] == '+' || w[i] == '-')) plain += w[i++];
    std::size_t exp_digits = 0;
    while (i < w.size() && is_digit(w[i])) plain += w[i++], ++exp_digits;
    if (exp_digits == 0) return false;
  }
  if (i < w.size() && w[i] == '_') {  // Fortran kind suffix: 1.0_dp
    ++i;
    if (i == w.size()) return false;
    while (i < w.size() && is_name_char(w[i])) ++i;
  }
  if (i != w.size()) return false;
  value = std::strtod(plain.c_str(), nullptr);  // overflow gives inf, checked by the reader
  return true;
}

bool is_name(std::string_view w) {
  if (w.empty() || !(is_letter(w[0]) || w[0] == '_')) return false;
  for (char c : w)
    if (!is_name_char(c)) return false;
  return true;
}

// The length of the plain number (digits [. digits]) that a word such as
// "2O2" or ".5NO" starts with when a species name follows it, else 0.
std::size_t glued_coefficient(std::string_view w) {
  std::size_t i = 0;
  while (i < w.size() && is_digit(w[i])) ++i;
  if (i < w.size() && w[i] == '.') ++i;
  while (i < w.size() && is_digit(w[i])) ++i;
  double value = 0;
  if (i == 0 || i == w.size() || !read_number(w.substr(0, i), value) || !is_letter(w[i])) return 0;
  return is_name(w.substr(i)) ? i : 0;
}

}  // namespace

const char* describe(Tok kind) {
  switch (kind) {
    case Tok::end: return "the end of the file";
    case Tok::number: return "a number";
    case Tok::name: return "a name";
    case Tok::bad_word: return "a word";
    case Tok::keyword: return "a section keyword";
    case Tok::tag: return "a tag";
    case Tok::plus: return "'+'";
    case Tok::minus: return "'-'";
    case Tok::star: return "'*'";
    case Tok::slash: return "'/'";
    case Tok::power: return "'**'";
    case Tok::lparen: return "'('";
    case Tok::rparen: return "')'";
    case Tok::comma: return "','";
    case Tok::equals: return "'='";
    case Tok::colon: return "':'";
    case Tok::semicolon: return "';'";
  }
  return "?";
}

Lexer::Lexer(const Sources& sources, SourceId source, Findings& findings)
    : sources_(sources), text_(sources[source].text), source_(source), findings_(findings) {}

void Lexer::error(std::size_t offset, std::string message) {
  findings_.error(locate(sources_, source_, offset), std::move(message));
}

Token Lexer::make(Tok kind, std::size_t begin, std::size_t end) {
  Token t;
  t.kind = kind;
  t.text = text_.substr(begin, end - begin);
  t.where.source = source_;
  t.where.offset = begin;
  // Columns advance from the last token's on the same line, so a long line
  // costs its length once, not once per token.
  if (column_line_ != line_ || column_offset_ > begin) {
    column_line_ = line_;
    column_offset_ = line_start_;
    column_ = 1;
  }
  for (; column_offset_ < begin; ++column_offset_)
    if ((static_cast<unsigned char>(text_[column_offset_]) & 0xC0) != 0x80) ++column_;
  t.where.at = {line_, column_};
  return t;
}

void Lexer::skip_blanks_and_comments() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '\n') {
      ++pos_;
      ++line_;
      line_start_ = pos_;
      at_line_start_ = true;
    } else if (is_blank(c)) {
      ++pos_;
    } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    } else if (c == '{') {
      const std::size_t open = pos_;
      const std::size_t close = text_.find('}', pos_);
      const std::size_t stop = close == std::string_view::npos ? text_.size() : close + 1;
      // A comment may span lines: keep the line count.
      for (; pos_ < stop; ++pos_)
        if (text_[pos_] == '\n') {
          ++line_;
          line_start_ = pos_ + 1;
        }
      if (close == std::string_view::npos) error(open, "comment '{' is never closed by '}'");
    } else {
      return;
    }
  }
}

Token Lexer::word() {
  const std::size_t begin = pos_;
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if ((c == '+' || c == '-') && pos_ + 1 < text_.size() && is_digit(text_[pos_ + 1]) &&
        awaits_exponent_sign(text_.substr(begin, pos_ - begin))) {
      ++pos_;
      continue;
    }
    if (is_delimiter(c)) break;
    ++pos_;
  }
  const std::string_view w = text_.substr(begin, pos_ - begin);
  double value = 0;
  if (read_number(w, value)) {
    Token t = make(Tok::number, begin, pos_);
    t.number = value;
    return t;
  }
  // KPP glues a coefficient to its species: 2O2, .5NO, 0.61HO2.
  if (const std::size_t split = glued_coefficient(w); split != 0) {
    pos_ = begin + split;
    Token t = make(Tok::number, begin, pos_);
    read_number(w.substr(0, split), t.number);
    return t;
  }
  return make(is_name(w) ? Tok::name : Tok::bad_word, begin, pos_);
}

std::vector<Token> Lexer::tokens() {
  std::vector<Token> out;
  for (;;) {
    skip_blanks_and_comments();
    if (pos_ >= text_.size()) {
      out.push_back(make(Tok::end, pos_, pos_));
      return out;
    }
    const bool line_start = at_line_start_;
    at_line_start_ = false;
    const std::size_t begin = pos_;
    const char c = text_[pos_];
    if (c == '#' && line_start) {
      ++pos_;
      while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
      Token t = make(Tok::keyword, begin, pos_);
      t.text = t.text.substr(1);
      out.push_back(t);
      continue;
    }
    if (c == '<') {
      const std::size_t close = text_.find('>', pos_);
      const std::size_t nl = text_.find('\n', pos_);
      if (close == std::string_view::npos || (nl != std::string_view::npos && nl < close)) {
        error(begin, "tag '<' is not closed by '>' on its line");
        pos_ = nl == std::string_view::npos ? text_.size() : nl;
        continue;
      }
      pos_ = close + 1;
      Token t = make(Tok::tag, begin, pos_);
      t.text = text_.substr(begin + 1, close - begin - 1);
      out.push_back(t);
      continue;
    }
    Tok kind = Tok::end;
    std::size_t width = 1;
    switch (c) {
      case '+': kind = Tok::plus; break;
      case '-': kind = Tok::minus; break;
      case '*':
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') kind = Tok::power, width = 2;
        else kind = Tok::star;
        break;
      case '^': kind = Tok::power; break;
      case '/': kind = Tok::slash; break;
      case '(': kind = Tok::lparen; break;
      case ')': kind = Tok::rparen; break;
      case ',': kind = Tok::comma; break;
      case '=': kind = Tok::equals; break;
      case ':': kind = Tok::colon; break;
      case ';': kind = Tok::semicolon; break;
      case '>': case '}': kind = Tok::bad_word; break;
      default: break;
    }
    if (kind != Tok::end) {
      pos_ += width;
      out.push_back(make(kind, begin, pos_));
      continue;
    }
    out.push_back(word());
  }
}

}  // namespace mech::detail
