// The syntax reader: section keywords, reaction and initial-value
// statements, recovery after an error at the next statement.
#include <cctype>
#include <cmath>
#include <string>
#include <utility>

#include "builtin_atoms.hpp"
#include "inline_init.hpp"
#include "inline_rconst.hpp"
#include "lexer.hpp"
#include "mech/environment.hpp"
#include "name_case.hpp"
#include "number_text.hpp"
#include "rate_parser.hpp"
#include "syntax.hpp"
#include "text_check.hpp"

namespace mech::detail {

namespace {

// Built by appending (GCC 12 misreads "'" + std::string when inlined).
std::string quoted(std::string_view text) {
  std::string q = "'";
  q.append(text);
  q += '\'';
  return q;
}

std::string not_a_name(std::string_view text) {
  return quoted(text) + " is not a species name (a letter, then letters, digits or '_')";
}

// A token as an error message names it. The lexer's text lacks the marks, so they are put back: a
// tag R1 shows as '<R1>' and a keyword as '#' and its word.
std::string shown(const Token& t) {
  if (t.kind == Tok::end) return describe(t.kind);
  std::string s = t.kind == Tok::keyword ? "'#" : t.kind == Tok::tag ? "'<" : "'";
  s.append(t.text);
  s += t.kind == Tok::tag ? ">'" : "'";
  return s;
}

// What the reader does with the tokens that follow a keyword. It is none only until the first
// section keyword or the first stray statement; skipped passes over tokens one at a time and
// line_command a line at a time.
enum class Section {
  none, equations, initvalues, skipped, inline_code, declarations, names, line_command,
};

// Just after the last character of a token, on its line: where a missing
// ';' belongs. A tag's text is without its brackets, a keyword's without '#'.
Location end_of(const Token& t) {
  Location end = t.where;
  const std::size_t marks = t.kind == Tok::tag ? 2 : t.kind == Tok::keyword ? 1 : 0;
  end.offset += t.text.size() + marks;
  end.at.column += static_cast<int>(marks);
  // Offsets count bytes but columns count characters, so UTF-8 continuation bytes (10xxxxxx) are
  // left out: a two-byte letter moves the offset by 2 and the column by 1.
  for (const char c : t.text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++end.at.column;
  return end;
}

// The sections this reader reads or skips by their rules; any other
// keyword's section is skipped whole.
enum class Listing { none, atoms, check, lookat, monitor };
// One row of the keyword table: the section a keyword opens and the settings its statements are
// read with.
struct SectionKind {
  const char* keyword;
  Section section;
  bool fixed = false;         // #DEFFIX, #SETFIX
  bool role_only = false;     // #SETVAR, #SETFIX
  Listing listing = Listing::none;
};
// ENDINLINE, CHECKALL and LOOKATALL have no statements of their own, yet they need a row: a
// keyword found in neither table is recorded as not read.
constexpr SectionKind SECTIONS[] = {
    {"EQUATIONS", Section::equations},
    {"INITVALUES", Section::initvalues},
    {"INLINE", Section::inline_code},
    {"ENDINLINE", Section::skipped},
    {"DEFVAR", Section::declarations},
    {"DEFFIX", Section::declarations, true},
    {"SETVAR", Section::declarations, false, true},
    {"SETFIX", Section::declarations, true, true},
    {"ATOMS", Section::names, false, false, Listing::atoms},
    {"CHECK", Section::names, false, false, Listing::check},
    {"LOOKAT", Section::names, false, false, Listing::lookat},
    {"MONITOR", Section::names, false, false, Listing::monitor},
    {"CHECKALL", Section::skipped},
    {"LOOKATALL", Section::skipped},
};
// Commands for KPP's code generator: read, and of no effect on a run.
constexpr const char* NO_EFFECT[] = {
    "LANGUAGE", "INTEGRATOR", "DRIVER", "HESSIAN", "EQNTAGS", "DOUBLE", "REORDER", "JACOBIAN", "FUNCTION",
    "STOICMAT", "MEX", "DUMMYINDEX", "USE", "MODEL", "INTFILE", "UPPERCASEF90", "MINVERSION", "AUTOREDUCE",
    "WRITE_ATM", "WRITE_SPC", "WRITE_MAT", "WRITE_OPT", "XGRID", "YGRID", "ZGRID", "DECLARE", "FLUX",
};

// Reads a token stream by recursive descent. statements() picks a reading method from the current
// section, and that method consumes tokens through pos_ and appends to syntax_. Methods report
// their own errors and then usually call recover(), so one bad statement does not stop the rest.
// Included files are kept on a stack of streams; the section is not part of a stream, so a section
// opened in an included file is still open when reading returns to the file before.
class Reader {
 public:
  Reader(Sources& sources, SourceId source, Findings& findings, const Includer* includer)
      : sources_(sources), findings_(findings), includer_(includer) {
    enter(source);
  }

  // Moves the result out, so a reader serves for one call.
  Syntax read() {
    statements();
    return std::move(syntax_);
  }

 private:
  // An included file is read as if its text stood in place of the #INCLUDE
  // line: the reader switches to its tokens and comes back at the end.
  struct Stream {
    std::vector<Token> tokens;
    std::size_t pos;
    std::string_view text;
    SourceId source;
    Location included_at;  // of the #INCLUDE keyword in the file before
  };

  void enter(SourceId source, Location included_at = {}) {
    // pos_ is the working copy of the position. It has to be stored in the current stream before
    // another goes on top, or leave() would resume at an old place.
    if (!streams_.empty()) streams_.back().pos = pos_;
    streams_.push_back({Lexer(sources_, source, findings_).tokens(), 0, sources_[source].text, source, included_at});
    syntax_.files.push_back(source);
    // push_back may have moved the streams, so tokens_ must be set again even apart from the
    // change of file.
    load_top();
  }
  bool leave() {
    // The main source is never popped: false tells statements() that the whole input has been
    // read.
    if (streams_.size() <= 1) return false;
    streams_.pop_back();
    load_top();
    return true;
  }
  void load_top() {
    Stream& s = streams_.back();
    tokens_ = &s.tokens;
    pos_ = s.pos;
    text_ = s.text;
  }

  const std::vector<Token>& tokens() const { return *tokens_; }
  void error_at(std::size_t token, std::string message) { findings_.error(tokens()[token].where, std::move(message)); }
  void error_after(std::size_t token, std::string message) { findings_.error(end_of(tokens()[token]), std::move(message)); }

  const Token& tok() const { return tokens()[pos_]; }
  Tok kind() const { return tokens()[pos_].kind; }
  bool new_line_since(std::size_t previous) const {
    return tokens()[pos_].where.at.line > tokens()[previous].where.at.line;
  }
  // Whether the next token is of this kind and starts at the byte where the current one ends. The
  // current token must not be the last, since the one after it is read.
  bool next_is_glued(Tok next) const {
    const Token& a = tok();
    const Token& b = tokens()[pos_ + 1];
    return b.kind == next && b.where.offset == a.where.offset + a.text.size();
  }

  // Skips the rest of a statement after an error: up to and including the
  // next ';', or up to a token that can only start a statement (a tag or a
  // keyword line), whichever comes first.
  void recover() {
    // Tags and keywords are left unread for statements() to handle, while a ';' is consumed
    // because it belongs to the failed statement.
    while (kind() != Tok::end && kind() != Tok::keyword && kind() != Tok::tag) {
      const bool semicolon = kind() == Tok::semicolon;
      ++pos_;
      if (semicolon) return;
    }
  }

  // ---- sections ----
  void statements() {
    for (;;) {
      if (kind() == Tok::end) {
        // A block without #ENDINLINE ends with its file. It is closed before leave(), while
        // tokens_ and text_ still belong to the file that holds it.
        if (section_ == Section::inline_code) inline_end(tok().where);
        if (leave()) continue;
        return;
      }
      if (kind() == Tok::keyword) {
        keyword();
        continue;
      }
      switch (section_) {
        case Section::equations: reaction(); break;
        case Section::initvalues: initial_value(); break;
        case Section::declarations: declaration(); break;
        case Section::names: listed_name(); break;
        case Section::skipped: case Section::inline_code: ++pos_; break;
        case Section::line_command: skip_line(); break;
        case Section::none:
          error_at(pos_, "statement outside any section: start the file with #EQUATIONS");
          recover();
          section_ = Section::skipped;  // one report for the whole stretch
          break;
      }
    }
  }

  void keyword() {
    const std::string word = upper(tok().text);
    if (section_ == Section::inline_code) {
      // Called while pos_ is still on #ENDINLINE, because inline_end() takes pos_ as the end of
      // the block's tokens. The keyword is then recorded like any other below.
      if (word == "ENDINLINE") inline_end(tok().where);
      else {
        // Inlined code may have '#' lines of its own, such as C's #include; they are passed over
        // as code and open no section.
        ++pos_;
        return;
      }
    }
    if (word.empty()) {
      error_at(pos_, "'#' starts a section keyword line, but no keyword follows");
      section_ = Section::skipped;
      ++pos_;
      return;
    }
    const std::size_t keyword_token = pos_;
    // Handled before section_ is changed, so the included text starts in the section that holds
    // the #INCLUDE line.
    if (word == "INCLUDE") return include();
    bool known = false, no_effect = false;
    // The default for a keyword in neither table: its statements are passed over up to the next
    // keyword.
    section_ = Section::skipped;
    for (const SectionKind& k : SECTIONS)
      if (word == k.keyword) {
        section_ = k.section, known = true;
        declaring_fixed_ = k.fixed, setting_role_ = k.role_only, listing_ = k.listing;
      }
    // Commands count as known too, but are marked as without effect. With '#DRIVER general', the
    // word general is dropped by skip_line().
    for (const char* command : NO_EFFECT)
      if (word == command) no_effect = known = true, section_ = Section::line_command;
    if (word == "CHECKALL") syntax_.check_all = true;
    if (word == "LOOKATALL") syntax_.lookat_all = true;
    syntax_.sections.push_back({std::string(tok().text), tok().where, known, no_effect});
    // inline_start() looks for the block from pos_ on, so the keyword has to be passed first.
    ++pos_;
    if (word == "INLINE") inline_start(keyword_token);
  }

  // The rest of the keyword's line: a command's argument.
  std::string rest_of_line(std::size_t keyword_token) const {
    const Token& k = tokens()[keyword_token];
    std::size_t begin = k.where.offset + k.text.size() + 1, end = text_.find('\n', begin);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view rest = text_.substr(begin, end - begin);
    for (const std::string_view comment : {"{", "//"}) rest = rest.substr(0, rest.find(comment));
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.remove_suffix(1);
    return std::string(rest);
  }
  void skip_line() {
    const int line = tok().where.at.line;
    while (kind() != Tok::end && kind() != Tok::keyword && tok().where.at.line == line) ++pos_;
  }

  // ---- #INCLUDE name ----
  void include() {
    const std::size_t keyword_token = pos_;
    // Copied now, since pos_ moves on and the errors below still have to point at the keyword.
    const Location at = tok().where;
    const std::string name = rest_of_line(keyword_token);
    ++pos_;
    skip_line();
    if (name.empty()) return findings_.error(at, "#INCLUDE needs a file name");
    std::string chain;
    // From the innermost include outwards. It stops before index 0, the main source, which was not
    // included from anywhere: with three streams it visits 2 and then 1.
    for (std::size_t i = streams_.size(); i-- > 1;) {
      const Location& from = streams_[i].included_at;
      // On the message's one line: a diagnostic shows a line end as an escape.
      chain.append(", included from ").append(sources_[from.source].name).append(":").append(std::to_string(from.at.line));
    }
    // streams_ also counts the main source, so 32 nested includes are read and the 33rd is
    // refused.
    if (streams_.size() > MAX_INCLUDE_DEPTH)
      return findings_.error(at, "includes nest deeper than " + std::to_string(MAX_INCLUDE_DEPTH) + chain);
    std::string error;
    std::optional<SourceId> source = includer_ ? includer_->open(sources_, streams_.back().source, name, error)
                                               : std::nullopt;
    // Tried only after the includer, so a file of that name takes precedence over the built-in
    // table. An error text the includer left is then not reported.
    if (!source && is_builtin_atoms(name)) source = sources_.add("<built-in atoms>", std::string(builtin_atoms()));
    if (!source) {
      if (error.empty()) error = "cannot find '" + name + "'";
      return findings_.error(at, error + chain);
    }
    // Compares names rather than ids, as the same file may be in the table under more than one id.
    // Only streams still open are searched, so including a file twice in a row is allowed.
    for (const Stream& s : streams_)
      if (sources_[s.source].name == sources_[*source].name)
        return findings_.error(at, quoted(name) + " includes itself" + chain);
    // Bytes that are not text are placed in the included file, where they are.
    if (const auto bad = find_non_text(sources_[*source].text)) {
      std::string included_from = ", included from ";
      included_from.append(sources_[at.source].name).append(":").append(std::to_string(at.at.line));
      return findings_.error(locate(sources_, *source, *bad),
                             non_text_message(static_cast<unsigned char>(sources_[*source].text[*bad])) +
                                 included_from + chain);
    }
    const Section section = section_;
    // pos_ is already past the #INCLUDE line, so the position saved by enter() is where reading
    // goes on afterwards.
    enter(*source, at);
    section_ = section;
  }

  // ---- #INLINE kind ... #ENDINLINE ----
  void inline_start(std::size_t keyword_token) {
    // Notes where the block begins in two forms, because its readers differ: inline_begin_ is a
    // text offset for the initialisation code, inline_token_ a token index for the rate code.
    inline_kind_ = upper(rest_of_line(keyword_token));
    inline_at_ = tokens()[keyword_token].where;
    inline_begin_ = text_.find('\n', inline_at_.offset);
    if (inline_begin_ == std::string_view::npos) inline_begin_ = text_.size();
    // The block's first token is the first on a line after the keyword's.
    inline_token_ = pos_;
    // The kind on the keyword's own line is not part of the code. pos_ stays where it is;
    // statements() walks it through the block to its end.
    while (kind() != Tok::end && tokens()[inline_token_].kind != Tok::end &&
           tokens()[inline_token_].where.at.line == inline_at_.at.line)
      ++inline_token_;
  }
  void inline_end(const Location& end) {
    section_ = Section::skipped;
    if (is_rconst_block(inline_kind_)) {
      // An empty block leaves inline_token_ at pos_, with nothing to read.
      if (inline_token_ < pos_) read_inline_rconst(tokens(), inline_token_, pos_, syntax_, findings_);
      return;
    }
    // Works on the text between the two offsets, not on tokens. False means that the kind is not
    // an initialisation block either, so the whole block gets one warning at its keyword.
    if (!read_inline_init(sources_, inline_at_.source, inline_kind_, inline_begin_, end.offset,
                          syntax_.inline_assignments, findings_))
      findings_.warning(inline_at_, "#INLINE " + inline_kind_ + " code is skipped: it is for KPP's generated code");
  }

  // ---- #DEFVAR, #DEFFIX: NAME = composition ;  #SETVAR, #SETFIX: NAME ; ----
  void declaration() {
    DeclarationStatement d;
    d.fixed = declaring_fixed_;
    d.sets_role_only = setting_role_;
    d.at = tok().where;
    if (kind() != Tok::name) {
      error_at(pos_, "expected a species name, found " + shown(tok()));
      return recover();
    }
    d.name = std::string(tok().text);
    ++pos_;
    // #SETVAR and #SETFIX only change a role, so the name is followed directly by ';'.
    if (!setting_role_) {
      if (kind() != Tok::equals) {
        error_at(pos_, "expected '=' and the composition after " + shown(tokens()[pos_ - 1]) + ", found " + shown(tok()));
        return recover();
      }
      ++pos_;
      // composition() has already reported its error, so only the recovery is left to do.
      if (!composition(d)) return recover();
    }
    if (kind() != Tok::semicolon) {
      error_at(pos_, "expected ';' after the declaration of '" + d.name + "', found " + shown(tok()));
      return recover();
    }
    ++pos_;
    // Reached only by a whole declaration: unlike a reaction, one that fails is dropped and not
    // kept in part.
    syntax_.declarations.push_back(std::move(d));
  }

  // [count] ATOM joined by '+', or IGNORE (which may stand among them).
  bool composition(DeclarationStatement& d) {
    for (;;) {
      double count = 1.0;
      const std::size_t count_token = pos_;
      if (kind() == Tok::number) count = tok().number, ++pos_;
      if (kind() != Tok::name) {
        error_at(pos_, "expected an atom or IGNORE, found " + shown(tok()));
        return false;
      }
      // IGNORE sets a flag and is not stored as an atom, while atoms beside it are still kept.
      if (upper(tok().text) == "IGNORE") d.ignore = true;
      else d.composition.push_back({std::string(tok().text), count, tokens()[count_token].where});
      ++pos_;
      if (kind() != Tok::plus) return true;
      ++pos_;
    }
  }

  // NAME ; in #ATOMS, #CHECK, #LOOKAT, #MONITOR
  void listed_name() {
    // A ';' standing alone is passed over as an empty entry.
    if (kind() == Tok::semicolon) return void(++pos_);
    if (kind() != Tok::name) {
      error_at(pos_, "expected a name, found " + shown(tok()));
      return recover();
    }
    const ListedName n{std::string(tok().text), tok().where};
    switch (listing_) {
      case Listing::atoms: syntax_.atoms.push_back(n); break;
      case Listing::check: syntax_.checked_atoms.push_back(n); break;
      case Listing::lookat: syntax_.lookat.push_back(n); break;
      case Listing::monitor: syntax_.monitor.push_back(n); break;
      case Listing::none: break;
    }
    ++pos_;
    // The ';' is optional here, so 'H C' and 'H; C;' both list two names.
    if (kind() == Tok::semicolon) ++pos_;
  }

  // ---- #EQUATIONS ----
  // [<TAG>] side '=' side ':' expression ';'
  void reaction() {
    ReactionStatement r;
    r.at = tok().where;
    if (kind() == Tok::tag) {
      const std::string_view t = tok().text;
      // An empty tag, or one with a blank just inside a bracket such as '< R1>', is refused.
      const bool trimmed = !t.empty() && !std::isspace(static_cast<unsigned char>(t.front())) &&
                           !std::isspace(static_cast<unsigned char>(t.back()));
      if (!trimmed) {
        error_at(pos_, "a tag needs a name between '<' and '>'");
        // recover() stops at a tag, so without this step the same one would be read and reported
        // again.
        ++pos_;
        recover();
        return;
      }
      r.tagged = true;
      r.tag = std::string(t);
      r.tag_at = tok().where;
      ++pos_;
    }
    // side() has reported the error already; broken() keeps the terms read so far, here and for
    // the products.
    if (!side(r.reactants, r.photolysis, true)) return broken(std::move(r));
    if (kind() != Tok::equals) {
      error_at(pos_, "expected '+' or '=' after the reactants, found " + shown(tok()));
      return broken(std::move(r));
    }
    ++pos_;
    bool hv_product = false;
    if (!side(r.products, hv_product, false)) return broken(std::move(r));
    if (kind() != Tok::colon) {
      // The next token tells what was most likely left out: a ';' means that the rate is missing
      // as well, a number or '(' that only the ':' is.
      if (kind() == Tok::semicolon)
        error_at(pos_, "missing ':' and the rate coefficient before ';'");
      else if (kind() == Tok::number || kind() == Tok::lparen)
        error_at(pos_, "missing ':' before the rate coefficient");
      else
        error_at(pos_, "expected '+' or ':' after the products, found " + shown(tok()));
      return broken(std::move(r));
    }
    ++pos_;
    const std::size_t rate_token = pos_;
    // quantity_names holds what the inline blocks read so far have assigned. Moves pos_ past the
    // expression when it succeeds.
    auto expr = read_expression(tokens(), pos_, true, FileNames{&syntax_.quantity_names, nullptr});
    if (!expr.expression) {
      findings_.error(tokens()[expr.error.token].where, std::move(expr.error.message), std::move(expr.error.note));
      return broken(std::move(r));
    }
    r.rate = std::move(*expr.expression);
    r.rate_at = tokens()[rate_token].where;
    for (const PhotolysisCall& j : expr.photolysis) unknown_photolysis(j);
    const Token& last = tokens()[pos_ - 1];
    // A slice of the source, so spacing inside the rate is kept: with the first token at offset 20
    // and a last one of 2 characters at 28, it is the 10 characters from 20.
    r.rate_text = std::string(text_.substr(r.rate_at.offset, last.where.offset + last.text.size() - r.rate_at.offset));
    if (kind() != Tok::semicolon) {
      // With the next token on a later line, only the ';' is missing: the reaction is whole and is
      // stored as complete. recover() is not called, as it would swallow the next reaction. Other
      // text on the same line makes the statement broken.
      if (kind() == Tok::end || kind() == Tok::keyword || new_line_since(pos_ - 1)) {
        // The next line starts a new statement: read it as one.
        error_after(pos_ - 1, "missing ';' at the end of the reaction");
        syntax_.reactions.push_back(std::move(r));
        return;
      }
      error_at(pos_, "expected ';' after the rate coefficient, found " + shown(tok()));
      return broken(std::move(r));
    }
    ++pos_;
    syntax_.reactions.push_back(std::move(r));
  }

  // Keeps what a statement cut short by an error had read (the checker
  // must know its species were meant to react), and goes on after it.
  void broken(ReactionStatement r) {
    r.complete = false;
    syntax_.reactions.push_back(std::move(r));
    recover();
  }

  // Terms joined by '+'; may be empty. Stops before '=' / ':' / anything
  // else, which the caller checks.
  bool side(std::vector<WrittenTerm>& terms, bool& hv, bool reactants) {
    if (kind() == Tok::equals || kind() == Tok::colon) return true;  // empty side
    // Lumped mechanisms take a product away: "= A - 0.11 PAR", "+ -0.11 PAR",
    // or "- PAR" (-1 PAR, as KPP reads it).
    double sign = 1.0;
    for (;;) {
      // A minus is taken only with a number or name behind it, so '- - PAR' is an error and not a
      // double negative. Looking one token ahead is in range because a minus is not the end token.
      if (!reactants && kind() == Tok::minus &&
          (tokens()[pos_ + 1].kind == Tok::number || tokens()[pos_ + 1].kind == Tok::name))
        sign = -sign, ++pos_;
      double coefficient = 1.0;
      const std::size_t coefficient_token = pos_;
      if (kind() == Tok::number) {
        coefficient = tok().number;
        ++pos_;
        // Tested before the sign is applied, so '- 0.11 PAR' passes as a product and is stored as
        // -0.11, while a coefficient of 0 is refused.
        if (!std::isfinite(coefficient) || coefficient <= 0) {
          error_at(coefficient_token, "a stoichiometric coefficient must be positive and finite, found " +
                                          std::string(tokens()[coefficient_token].text));
          return false;
        }
      }
      if (kind() == Tok::bad_word) {
        error_at(pos_, not_a_name(tok().text));
        return false;
      }
      if (kind() != Tok::name) {
        error_at(pos_, "expected a species, found " + shown(tok()));
        return false;
      }
      const std::string name(tok().text);
      if (equal_ignoring_case(name, "hv")) {
        if (!reactants) {
          error_at(pos_, "hv can only be among the reactants");
          return false;
        }
        // The two differ only when a number was read before the name, as in '2 hv'.
        if (coefficient_token != pos_) {
          error_at(coefficient_token, "hv takes no coefficient");
          return false;
        }
        hv = true;
      } else if (name.front() == '_') {
        error_at(pos_, not_a_name(name));
        return false;
      } else {
        terms.push_back({name, sign * coefficient, tokens()[coefficient_token].where});
      }
      ++pos_;
      // The sign belongs to one term: in 'A - PAR + B', B would otherwise be stored as -1.
      sign = 1.0;
      // The minus is left unread for the top of the loop, which turns it into the next term's
      // sign. Among reactants it ends the side, and the caller then reports it.
      if (kind() == Tok::minus && !reactants) continue;
      if (kind() != Tok::plus) return true;
      ++pos_;
    }
  }

  // J(57) of a number the MCM's list lacks (older exports, a model's own
  // channels) is NaN unless the run gives it: said here, at its place.
  void unknown_photolysis(const PhotolysisCall& j) {
    if (!std::isnan(mcm_photolysis(j.number, 0.0))) return;
    const std::string number = number_text(j.number);
    std::string message = "J(" + number + "): the MCM has no photolysis number " + number;
    // The hint needs a number that can form a name: J(57) suggests J57, whereas J(5.5) gets the
    // warning alone.
    if (j.number == std::floor(j.number) && j.number >= 1 && j.number < 1e5)
      message.append("; a run needs it given (--define J").append(number).append("=EXPR)");
    findings_.warning(tokens()[j.token].where, std::move(message));
  }

  // ---- #INITVALUES ----
  // NAME '=' expression ';'
  void initial_value() {
    const std::size_t name_token = pos_;
    // A name such as 2NO2 is lexed as the number 2 and the name NO2. Joining the two reports the
    // word as it was written, not just its first digit.
    if (kind() == Tok::number && next_is_glued(Tok::name)) {
      const Token& name = tokens()[pos_ + 1];
      const std::size_t begin = tok().where.offset;
      error_at(pos_, not_a_name(text_.substr(begin, name.where.offset + name.text.size() - begin)));
      return recover();
    }
    if (kind() == Tok::bad_word) {
      error_at(pos_, not_a_name(tok().text));
      return recover();
    }
    if (kind() != Tok::name) {
      error_at(pos_, "expected a species name, TEMP, CFACTOR or ALL_SPEC, found " + shown(tok()));
      return recover();
    }
    ++pos_;
    if (kind() != Tok::equals) {
      error_at(pos_, "expected '=' after " + shown(tokens()[name_token]) + ", found " + shown(tok()));
      return recover();
    }
    ++pos_;
    const std::size_t value_token = pos_;
    auto expr = read_expression(tokens(), pos_, false);
    if (!expr.expression) {
      error_at(expr.error.token, expr.error.message);
      return recover();
    }
    if (kind() != Tok::semicolon) {
      // As for reactions, a missing ';' at a line end is reported but the value is still stored,
      // and the next line is read as its own statement. Extra text on the same line drops the
      // value instead.
      if (kind() == Tok::end || kind() == Tok::keyword || new_line_since(pos_ - 1)) {
        error_after(pos_ - 1, "missing ';' at the end of the initial value");
      } else {
        error_at(pos_, "expected ';' after the value, found " + shown(tok()));
        return recover();
      }
    } else {
      ++pos_;
    }
    syntax_.values.push_back({std::string(tokens()[name_token].text), tokens()[name_token].where,
                              std::move(*expr.expression), tokens()[value_token].where});
  }

  Sources& sources_;
  Findings& findings_;
  const Includer* includer_;
  std::vector<Stream> streams_;
  // Points into the top entry of streams_, so each push or pop must be followed by load_top().
  const std::vector<Token>* tokens_ = nullptr;
  // The current position in *tokens_; the pos of the top stream is out of date until enter()
  // stores this one.
  std::size_t pos_ = 0;
  std::string_view text_;
  Section section_ = Section::none;
  // Set with section_ from the keyword's table row and read by declaration(); listing_ is the same
  // for listed_name().
  bool declaring_fixed_ = false, setting_role_ = false;
  Listing listing_ = Listing::none;
  // The inline fields are set by inline_start() and hold for the block being read, until
  // inline_end() uses them.
  std::string inline_kind_;
  Location inline_at_;
  std::size_t inline_begin_ = 0;
  std::size_t inline_token_ = 0;  // the block's first token
  Syntax syntax_;
};

}  // namespace

Syntax read_syntax(Sources& sources, SourceId source, Findings& findings, const Includer* includer) {
  return Reader(sources, source, findings, includer).read();
}

}  // namespace mech::detail
