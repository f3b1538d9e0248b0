// The rate-coefficient language read from tokens into a RateExpression.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "lexer.hpp"
#include "mech/rate_expression.hpp"

namespace mech::detail {

struct ExpressionError {
  std::size_t token;  // where it is reported
  std::string message;
  std::string note;  // a hint after the message, or empty
};

// Reads one expression starting at tokens[pos]; on success pos is the first
// token after it. allow_variables false makes TEMP, CFACTOR, TIME and SUN
// unknown variables (initial values are plain numbers).
// A call J(N) whose argument is one number (J(57), J(J_NO2)): the number
// and the token of J, for the reader to check it against the MCM's list.
struct PhotolysisCall {
  double number;
  std::size_t token;
};
struct ExpressionResult {
  std::optional<RateExpression> expression;
  ExpressionError error;
  std::vector<PhotolysisCall> photolysis;
};
// Names a file adds: its own quantities (#INLINE F90_RCONST assignments
// read so far; the i-th is quantity QUANTITY_COUNT + i), and, inside such
// an assignment, the species that C(ind_X) reads (the i-th is
// concentration number i; added as they are met).
struct FileNames {
  const std::vector<std::string>* quantities = nullptr;
  std::vector<std::string>* species = nullptr;  // null: C(ind_X) is not allowed
};
ExpressionResult read_expression(const std::vector<Token>& tokens, std::size_t& pos,
                                 bool allow_variables, const FileNames& names = {});

}  // namespace mech::detail
