/*
 * Turns a run of tokens into a postfix program and wraps it in a RateExpression. read_expression()
 * builds a reader for one expression; its routines call each other by precedence and emit operands
 * before their operator. They share the caller's token position, the growing program and one
 * error. A routine that returns false has recorded that error and its callers return at once, so
 * the program is used only after sum() succeeds. Names are resolved in named(), which may also
 * lead to additions to the caller's species list.
 */
#include "rate_parser.hpp"

#include <stdexcept>
#include <string>
#include <utility>

#include "mech/environment.hpp"
#include "mech/rate_laws.hpp"
#include "name_case.hpp"

namespace mech::detail {

namespace {

using Op = RateExpression::Op;
using Instruction = RateExpression::Instruction;

// A name that stands for one instruction without an operand. named() tries these first, ignoring
// case, so a file's own quantity of the same name is not reached.
struct Variable {
  std::string_view name;
  Op op;
};
constexpr Variable VARIABLES[] = {
    {"TEMP", Op::temperature}, {"CFACTOR", Op::cfactor}, {"TIME", Op::time}, {"SUN", Op::sun}};

// 'text', built by appending (GCC 12 misreads "'" + std::string at -O3).
std::string quoted(std::string_view text) {
  std::string q;
  q.reserve(text.size() + 2);
  q += '\'';
  q.append(text);
  q += '\'';
  return q;
}

// Recursive descent, one routine per precedence level:
//   sum     := product (('+' | '-') product)*
//   product := signed (('*' | '/') signed)*
//   signed  := ('-' | '+') signed | power
//   power   := primary [('**' | '^') signed]
//   primary := number | VARIABLE | FUNCTION '(' sum {',' sum} ')' | '(' sum ')'
// with VARIABLE one of TEMP, CFACTOR, TIME, SUN, an environment quantity
// (M, O2, ..., KMT01, ...), KPP's name of an MCM photolysis number
// (J_NO2), or a function of no arguments (PI).
class ExpressionReader {
 public:
  ExpressionReader(const std::vector<Token>& tokens, std::size_t& pos, bool allow_variables, const FileNames& names)
      : t_(tokens), pos_(pos), start_(pos), allow_variables_(allow_variables), names_(names) {}

  // Success needs both a complete parse and a program that RateExpression accepts; otherwise the
  // expression stays empty and the error is filled. Tokens left after the expression are no error
  // here: pos_ is the caller's own variable and shows where reading stopped.
  ExpressionResult read() {
    ExpressionResult result;
    if (sum()) {
      result.photolysis = std::move(photolysis_);
      try {
        result.expression = RateExpression(std::move(program_));
      } catch (const std::invalid_argument&) {
        // The constructor judges the program as a whole, so the error points at the expression's
        // first token.
        result.error = {start_, "expression is nested too deeply", {}};
      }
    } else {
      result.error = std::move(error_);
    }
    return result;
  }

 private:
  // There is no bounds check: the list must finish with a token that no rule consumes, such as
  // Tok::end.
  const Token& peek() const { return t_[pos_]; }
  // Returns false so that a rule can record its error and leave in one statement.
  bool fail(std::size_t at, std::string message, std::string note = {}) {
    error_ = {at, std::move(message), std::move(note)};
    return false;
  }
  void emit(Op op, double value = 0) { program_.push_back({op, 0, value}); }

  // Emitting inside the loop makes the operators group from the left: 8-3-2 becomes 8 3 subtract 2
  // subtract, which is 3.
  bool sum() {
    if (!product()) return false;
    while (peek().kind == Tok::plus || peek().kind == Tok::minus) {
      const Op op = peek().kind == Tok::plus ? Op::add : Op::subtract;
      ++pos_;
      if (!product()) return false;
      emit(op);
    }
    return true;
  }

  bool product() {
    if (!signed_factor()) return false;
    while (peek().kind == Tok::star || peek().kind == Tok::slash) {
      const Op op = peek().kind == Tok::star ? Op::multiply : Op::divide;
      ++pos_;
      if (!signed_factor()) return false;
      emit(op);
    }
    return true;
  }

  // Every level of nesting (a sign, a parenthesis, a function's argument,
  // an exponent) passes here: deep input is refused before the reader's
  // own recursion could exhaust the stack.
  static constexpr int MAX_NESTING = 200;

  bool signed_factor() {
    // Each routine that recurses comes back through here, so ((1)) counts three levels. A refusal
    // leaves the count raised, which does no harm because the whole read is then abandoned.
    if (++nesting_ > MAX_NESTING) return fail(pos_, "expression is nested too deeply");
    const bool ok = signed_unnested();
    --nesting_;
    return ok;
  }

  // The sign is applied after the factor, which includes any power: -2**2 becomes 2 2 power
  // negate, which is -4. A plus sign emits nothing.
  bool signed_unnested() {
    if (peek().kind == Tok::minus || peek().kind == Tok::plus) {
      const bool negate = peek().kind == Tok::minus;
      ++pos_;
      if (!signed_factor()) return false;
      if (negate) emit(Op::negate);
      return true;
    }
    return power();
  }

  // The exponent is read as a signed factor, which allows 2**-1 and groups repeated powers from
  // the right: 2**3**2 is 2**9, or 512.
  bool power() {
    if (!primary()) return false;
    if (peek().kind == Tok::power) {
      ++pos_;
      if (!signed_factor()) return false;
      emit(Op::power);
    }
    return true;
  }

  bool primary() {
    const Token& tok = peek();
    const std::size_t at = pos_;
    switch (tok.kind) {
      case Tok::number:
        ++pos_;
        emit(Op::constant, tok.number);
        return true;
      // Parentheses emit nothing, since postfix order already carries the grouping: (2+3)*4
      // becomes 2 3 add 4 multiply.
      case Tok::lparen: {
        ++pos_;
        if (!sum()) return false;
        if (peek().kind != Tok::rparen)
          return fail(pos_, std::string("expected ')' to close the '(' here, found ") + shown(peek()));
        ++pos_;
        return true;
      }
      case Tok::name:
        return named(at);
      case Tok::bad_word:
        return fail(at, quoted(tok.text) + " is not a number or a name");
      default:
        return fail(at, std::string("expected a number, TEMP or a function, found ") + shown(tok));
    }
  }

  // Without a following '(' the name is tried as a fixed variable, a quantity of the file, an
  // environment quantity, a photolysis name and last a function of no arguments. The order decides
  // which meaning wins when a name has several. Errors are reported at the name, though pos_ has
  // moved on.
  bool named(std::size_t at) {
    const Token& tok = t_[at];
    const auto law = find_rate_law(tok.text);
    ++pos_;
    if (peek().kind != Tok::lparen) {
      if (allow_variables_)
        for (const auto& [name, op] : VARIABLES)
          if (equal_ignoring_case(tok.text, name)) {
            emit(op);
            return true;
          }
      if (allow_variables_ && names_.quantities) {
        // The file's own, latest first: a name assigned twice is its last.
        for (std::size_t i = names_.quantities->size(); i-- > 0;)
          if (equal_ignoring_case((*names_.quantities)[i], tok.text)) {
            // The file's quantities are numbered after the built-in ones, so its third (i = 2) is
            // QUANTITY_COUNT + 2.
            program_.push_back({Op::quantity, static_cast<std::uint16_t>(QUANTITY_COUNT + i), 0.0});
            return true;
          }
      }
      if (allow_variables_) {
        if (const auto q = find_quantity(tok.text)) {
          program_.push_back({Op::quantity, static_cast<std::uint16_t>(*q), 0.0});
          return true;
        }
        if (const auto j = photolysis_number(tok.text)) {
          emit(Op::constant, *j);
          return true;
        }
      }
      // This does not depend on allow_variables_, so a constant such as PI can also be used where
      // variables are refused.
      if (law && rate_laws()[*law].arity == 0) {
        program_.push_back({Op::call, static_cast<std::uint16_t>(*law), 0.0});
        return true;
      }
      if (law) return fail(at, "function " + quoted(tok.text) + " needs its arguments: " + signatures(tok.text));
      return fail(at, "unknown variable " + quoted(tok.text));
    }
    // Comes before the function check, so that C is a concentration whenever a species list was
    // given; without one it is looked up like any other function name.
    if (names_.species && equal_ignoring_case(tok.text, "C")) return concentration(at);
    if (!law) return fail(at, "unknown function " + quoted(tok.text), "known functions: " + rate_law_names());
    const RateLaw& f = rate_laws()[*law];
    ++pos_;  // '('
    // Arguments are counted as they are emitted, since the form can be chosen only once their
    // number is known. Empty parentheses give 0.
    std::size_t count = 0;
    if (peek().kind != Tok::rparen) {
      for (;;) {
        if (!sum()) return false;
        ++count;
        if (peek().kind != Tok::comma) break;
        ++pos_;
      }
    }
    if (peek().kind != Tok::rparen)
      return fail(pos_, "expected ',' or ')' in the arguments of " + std::string(f.name) + ", found " + shown(peek()));
    ++pos_;
    // A name with forms of different counts (ARR2) is read by its count.
    const auto form = find_rate_law(tok.text, count);
    if (!form) return fail(at, wrong_count(tok.text, count));
    // A compound argument ends in its operator: a constant last is the whole.
    if (rate_laws()[*form].reads_zenith && program_.back().op == Op::constant)
      photolysis_.push_back({program_.back().value, at});
    // Uses the form matched by count, not the law found by name alone, because the arity of the
    // stored law decides how many values evaluation takes off the stack.
    program_.push_back({Op::call, static_cast<std::uint16_t>(*form), 0.0});
    return true;
  }

  // "ARR2(A, B, TEMP) or ARR2(A0, B0)": every form of the name.
  static std::string signatures(std::string_view name) {
    std::string text;
    for (const std::size_t i : rate_law_forms(name)) text.append(text.empty() ? "" : " or ").append(signature(rate_laws()[i]));
    return text;
  }

  // "ARR2(A, B, TEMP) takes 3 arguments, found 4", each form said.
  static std::string wrong_count(std::string_view name, std::size_t count) {
    std::string message;
    for (const std::size_t i : rate_law_forms(name)) {
      const RateLaw& f = rate_laws()[i];
      message.append(message.empty() ? "" : " or ").append(signature(f)).append(" takes ");
      message.append(std::to_string(f.arity)).append(f.arity == 1 ? " argument" : " arguments");
    }
    return message.append(", found ").append(std::to_string(count));
  }

  // C(ind_X): the concentration of species X.
  bool concentration(std::size_t at) {
    ++pos_;  // '('
    const Token& index = peek();
    constexpr std::string_view PREFIX = "ind_";
    // The token after the index is looked at only once the index is known to be a name, so the
    // lookahead stays within the list.
    if (index.kind != Tok::name || index.text.size() <= PREFIX.size() ||
        !equal_ignoring_case(index.text.substr(0, PREFIX.size()), PREFIX) || t_[pos_ + 1].kind != Tok::rparen)
      return fail(at, "C( ) takes a species' index: C(ind_NAME)");
    const std::string name(index.text.substr(PREFIX.size()));
    pos_ += 2;
    std::size_t i = 0;
    while (i < names_.species->size() && (*names_.species)[i] != name) ++i;
    // The prefix ignores case but the species name does not. Starting from an empty list, reading
    // O3, NO and O3 again gives numbers 0, 1 and 0. The list belongs to the caller, so numbers
    // carry over between reads, and an addition stays even if this expression fails later.
    if (i == names_.species->size()) names_.species->push_back(name);
    program_.push_back({Op::state, static_cast<std::uint16_t>(i), 0.0});
    return true;
  }

  // The end token is described by its kind rather than quoted.
  static std::string shown(const Token& tok) {
    if (tok.kind == Tok::end) return describe(tok.kind);
    return quoted(tok.text);
  }

  const std::vector<Token>& t_;
  std::size_t& pos_;
  // Kept because pos_ moves during the read, while a nesting error from the constructor is
  // reported at the start.
  std::size_t start_;
  int nesting_ = 0;
  bool allow_variables_;
  const FileNames& names_;
  std::vector<Instruction> program_;
  std::vector<PhotolysisCall> photolysis_;
  ExpressionError error_;
};

}  // namespace

ExpressionResult read_expression(const std::vector<Token>& tokens, std::size_t& pos,
                                 bool allow_variables, const FileNames& names) {
  ExpressionReader reader(tokens, pos, allow_variables, names);
  return reader.read();
}

}  // namespace mech::detail
