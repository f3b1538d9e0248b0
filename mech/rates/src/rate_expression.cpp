/*
 * Holds a rate expression as a postfix program and runs it on a small fixed stack. The constructor
 * walks the program once to find its stack depth and what it reads; those flags later decide
 * whether evaluation must supply default quantities. evaluate() then executes the instructions
 * against a context, and the remaining methods search or renumber them.
 */
#include "mech/rate_expression.hpp"

#include "mech/environment.hpp"
#include "mech/rate_laws.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace mech {

// Tracks the stack depth without computing values. For 2 3 * 1 + the depth goes 1, 2, 1, 2, 1, so
// the deepest is 2.
RateExpression::RateExpression(std::vector<Instruction> program) : program_(std::move(program)) {
  std::size_t depth = 0, deepest = 0;
  uses_temperature_ = uses_time_ = uses_quantities_ = uses_state_ = false;
  for (const Instruction& in : program_) {
    switch (in.op) {
      case Op::constant: case Op::temperature: case Op::cfactor: case Op::time: case Op::sun: ++depth; break;
      case Op::quantity:
        // Bounds the later read of context.quantities. A state index is not checked here, so the
        // caller's state array must cover it.
        if (in.law >= MAX_QUANTITIES) throw std::invalid_argument("malformed rate expression");
        ++depth;
        // The quantities read TEMP; ZENITH reads TIME.
        uses_quantities_ = uses_temperature_ = true;
        if (in.law == Q_ZENITH) uses_time_ = true;
        break;
      case Op::state:
        ++depth;
        uses_state_ = true;
        break;
      case Op::add: case Op::subtract: case Op::multiply: case Op::divide: case Op::power:
        // Two operands become one result. The depth is unsigned, so an operator at depth 0 wraps
        // to a huge value, which deepest records and the final check rejects.
        --depth;
        break;
      case Op::call: {
        if (in.law >= rate_laws().size()) throw std::invalid_argument("malformed rate expression");
        const std::size_t arity = rate_laws()[in.law].arity;
        // Must precede the subtraction, which would otherwise wrap.
        if (arity > depth) throw std::invalid_argument("malformed rate expression");
        depth = depth - arity + 1;
        if (rate_laws()[in.law].reads_temperature) uses_temperature_ = true;
        // Such a law takes the zenith angle from context.quantities with no quantity instruction
        // in the program. Without this flag evaluate() would supply no defaults and the law would
        // read through a null pointer.
        if (rate_laws()[in.law].reads_zenith) uses_quantities_ = uses_time_ = true;
        break;
      }
      case Op::negate: break;
    }
    if (in.op == Op::temperature) uses_temperature_ = true;
    if (in.op == Op::time || in.op == Op::sun) uses_time_ = true;
    if (in.op == Op::sun) uses_sun_ = true;
    if (depth > deepest) deepest = depth;
  }
  depth_ = deepest;
  // One value must remain as the result, and evaluate() and derivative() have room for only
  // MAX_STACK entries.
  if (depth != 1 || deepest > MAX_STACK) throw std::invalid_argument("malformed rate expression");
}

// The result refers to given or to scratch, and scratch points into defaults, so all three must
// outlive its use. defaults needs room for MAX_QUANTITIES values.
const RateContext& RateExpression::with_default_quantities(const RateContext& given, RateContext& scratch,
                                                           double* defaults) const {
  if (!uses_quantities_ || given.quantities != nullptr) return given;
  environment_values(given, Environment{}, defaults);
  // The tail must not stay uninitialized, since a program may read any index below MAX_QUANTITIES.
  for (std::size_t q = QUANTITY_COUNT; q < MAX_QUANTITIES; ++q) defaults[q] = 0.0;
  scratch = given;
  scratch.quantities = defaults;
  return scratch;
}

double RateExpression::evaluate(const RateContext& given) const {
  // Without quantities, the ones of the default settings (on the stack).
  double defaults[MAX_QUANTITIES];
  RateContext scratch;
  const RateContext& context = with_default_quantities(given, scratch, defaults);
  double stack[MAX_STACK];
  std::size_t top = 0;  // number of values on the stack
  const std::span<const RateLaw> laws = rate_laws();
  for (const Instruction& in : program_) {
    switch (in.op) {
      case Op::constant: stack[top++] = in.value; break;
      case Op::temperature: stack[top++] = context.temperature; break;
      case Op::cfactor: stack[top++] = context.cfactor; break;
      case Op::time: stack[top++] = context.time; break;
      case Op::sun: stack[top++] = sun_factor(context.time); break;
      case Op::quantity: stack[top++] = context.quantities[in.law]; break;
      case Op::state: stack[top++] = context.state ? context.state[in.law] : 0.0; break;
      case Op::add: --top; stack[top - 1] = stack[top - 1] + stack[top]; break;
      case Op::subtract: --top; stack[top - 1] = stack[top - 1] - stack[top]; break;
      case Op::multiply: --top; stack[top - 1] = stack[top - 1] * stack[top]; break;
      case Op::divide: --top; stack[top - 1] = stack[top - 1] / stack[top]; break;
      case Op::power: --top; stack[top - 1] = std::pow(stack[top - 1], stack[top]); break;
      case Op::negate: stack[top - 1] = -stack[top - 1]; break;
      case Op::call: {
        const RateLaw& law = laws[in.law];
        // The formula reads its arguments in place, in the order they were pushed, before the
        // result overwrites the first.
        top -= law.arity;
        stack[top] = law.formula(stack + top, context);
        ++top;
        break;
      }
    }
  }
  return stack[0];
}

bool RateExpression::reads_quantity(std::size_t q) const {
  for (const Instruction& in : program_) {
    if (in.op == Op::quantity && in.law == q) return true;
    // A call can read the zenith angle without a quantity instruction.
    if (in.op == Op::call && q == Q_ZENITH && rate_laws()[in.law].reads_zenith) return true;
  }
  return false;
}

bool RateExpression::reads_file_quantities() const {
  for (const Instruction& in : program_)
    if (in.op == Op::quantity && in.law >= QUANTITY_COUNT) return true;
  return false;
}

// Maps old indices to new ones: with species {4, 7}, state 1 becomes state 7. An index beyond the
// list throws std::out_of_range.
RateExpression RateExpression::with_species(const std::vector<std::uint16_t>& species) const {
  std::vector<Instruction> program = program_;
  for (Instruction& in : program)
    if (in.op == Op::state) in.law = species.at(in.law);
  return RateExpression(std::move(program));
}

// law is a position in rate_laws(), so two forms of one name, such as ARR2 with three or two
// arguments, must be asked about separately.
bool RateExpression::calls(std::size_t law) const {
  for (const Instruction& in : program_)
    if (in.op == Op::call && in.law == law) return true;
  return false;
}

}  // namespace mech
