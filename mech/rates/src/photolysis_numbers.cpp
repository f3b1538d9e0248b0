/*
 * Parses photolysis definitions into expressions kept in the environment, then serves their values
 * by number. Evaluation writes a count and number-value pairs into the same array the expressions
 * read from, so the ordinary quantities must be filled in first. Lookups scan only that array.
 */
#include "photolysis_numbers.hpp"

#include <vector>

#include "findings.hpp"
#include "lexer.hpp"
#include "rate_parser.hpp"

namespace mech::detail {

// Accepts J or j with one to five digits, so numbers reach 99999 at most. For "J57" the loop goes
// 0, 5, 57; leading zeros vanish ("J007" gives 7), and zero is refused.
std::optional<double> photolysis_definition_number(std::string_view name) {
  if (name.size() < 2 || name.size() > 6 || (name[0] != 'J' && name[0] != 'j')) return std::nullopt;
  double number = 0;
  for (const char c : name.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number == 0) return std::nullopt;
  return number;
}

std::string define_photolysis(Environment& environment, double number, std::string_view name, std::string_view text) {
  std::string problem;
  Sources sources;
  Findings findings;
  const SourceId id = sources.add("definition", std::string(text));
  const std::vector<Token> tokens = Lexer(sources, id, findings).tokens();
  std::size_t pos = 0;
  auto result = read_expression(tokens, pos, true);
  if (findings.errors() > 0) problem = "cannot be read";
  else if (!result.expression) problem = result.error.message;
  else if (tokens[pos].kind != Tok::end) problem = "unexpected text after the expression";
  std::vector<PhotolysisDefinition>& given = environment.photolysis;
  // Runs only if the text parsed, and before the duplicate check, so a full list reports this
  // problem even for a repeated number.
  if (problem.empty() && given.size() == MAX_PHOTOLYSIS_DEFINITIONS)
    problem = "more than " + std::to_string(MAX_PHOTOLYSIS_DEFINITIONS) + " photolysis numbers are given";
  if (!problem.empty()) {
    std::string message = "definition of ";
    message.append(name).append(" = ").append(text).append(": ").append(problem);
    return message;
  }
  // A second definition of one number would silently replace the first.
  for (const PhotolysisDefinition& d : given)
    if (d.number == number) {
      std::string message = "J";
      message.append(std::to_string(static_cast<long long>(number))).append(" is defined twice");
      return message;
    }
  given.push_back({number, std::move(*result.expression)});
  return {};
}

void photolysis_values(const RateContext& context, const Environment& environment, double* out) {
  RateContext inner = context;
  // The expressions must see the array being filled, not the quantities of the caller's context.
  inner.quantities = out;
  out[PHOTOLYSIS_AT] = static_cast<double>(environment.photolysis.size());
  for (std::size_t i = 0; i < environment.photolysis.size(); ++i) {
    const PhotolysisDefinition& d = environment.photolysis[i];
    // Entry i takes two slots after the count: entry 1 has its number at PHOTOLYSIS_AT + 3 and its
    // value at + 4.
    out[PHOTOLYSIS_AT + 1 + 2 * i] = d.number;
    out[PHOTOLYSIS_AT + 2 + 2 * i] = d.expression.evaluate(inner);
  }
}

std::optional<double> defined_photolysis(const double* quantities, double number) {
  const double count = quantities[PHOTOLYSIS_AT];
  // Exact comparison suits whole numbers, which doubles of this size hold exactly.
  for (std::size_t i = 0; static_cast<double>(i) < count && i < MAX_PHOTOLYSIS_DEFINITIONS; ++i)
    if (quantities[PHOTOLYSIS_AT + 1 + 2 * i] == number) return quantities[PHOTOLYSIS_AT + 2 + 2 * i];
  return std::nullopt;
}

}  // namespace mech::detail
