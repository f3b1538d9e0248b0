// Many rate expressions (rate_expression.hpp) as one flat program: every
// expression's postfix code in one array, evaluated by one loop over plain
// steps, with no per-expression objects, allocation or indirect calls but
// the rate laws'.
//
// Its values are the expressions' own to the bit: it runs the same double
// operations in the same order. Two rewrites keep that so:
//   - an operation whose operands are all constants is done once, when the
//     program is made, by the same operation (2.5E-12*0.8 becomes 2e-12);
//   - an operation whose right operand is a constant, TEMP, a quantity or
//     a concentration takes it from the step itself rather than from a push
//     before it (9.2E-14*0.7*RO2: one push, then one multiply by RO2).
// A right operand taken that way is the very value the push would have put
// on the stack, and each operation still rounds once. And a rate law called
// with constant arguments (J(4) of every photolysis rate of NO2) is called
// once for all the expressions evaluated with one memo, which holds its
// value for one context: the law is a function of its arguments and the
// context alone, so its value is the same wherever it is called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mech/rate_expression.hpp"
#include "mech/rate_laws.hpp"

namespace mech {

class RateProgram {
 public:
  RateProgram() = default;
  explicit RateProgram(std::span<const RateExpression* const> expressions);

  // The values of the calls with constant arguments made so far in one
  // context (the first MAX_SHARED of the program's distinct calls; the
  // others are made where they stand). A memo is for one context only:
  // one with another time, temperature or quantities needs a new one.
  static constexpr std::size_t MAX_SHARED = 64;
  struct Memo {
    std::uint64_t known = 0;  // bit i: value[i] is made
    double value[MAX_SHARED];
  };

  std::size_t size() const { return start_.empty() ? 0 : start_.size() - 1; }
  // expressions[e].evaluate(context), bit for bit. Const, allocation-free
  // and reentrant.
  double evaluate(std::size_t e, const RateContext& context) const {
    Memo memo;
    return evaluate(e, context, memo);
  }
  double evaluate(std::size_t e, const RateContext& context, Memo& memo) const;
  // Steps of expression e (for measuring what the rewrites save).
  std::size_t steps(std::size_t e) const { return start_[e + 1] - start_[e]; }

  enum class Op : std::uint8_t {
    constant, temperature, cfactor, time, sun, quantity, state,  // pushes
    add, subtract, multiply, divide, power, negate, call,        // on the stack
    // The binary operations with the right operand in the step:
    add_constant, subtract_constant, multiply_constant, divide_constant, power_constant,
    multiply_quantity, divide_temperature, add_state,
    shared,  // push the value of shared call `index`
  };
  struct Step {
    Op op;
    std::uint16_t index = 0;  // the law, quantity or species
    double value = 0;         // a constant
  };

 private:
  std::vector<Step> steps_;
  std::vector<std::uint32_t> start_;  // size() + 1: expression e's steps
  std::vector<char> reads_quantities_;
  // The distinct calls with constant arguments the shared steps make.
  struct SharedCall {
    std::uint16_t law;
    double arguments[RateLaw::MAX_ARITY];
  };
  std::vector<SharedCall> shared_;
  void flatten(const RateExpression& expression, std::size_t first);
  double shared_value(std::size_t i, const RateContext& context, Memo& memo) const;
  double with_default_quantities(std::size_t e, const RateContext& given, Memo& memo) const;
};

}  // namespace mech
