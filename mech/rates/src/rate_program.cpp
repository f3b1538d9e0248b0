/*
 * Flattens many postfix expressions into one array of steps and evaluates them one at a time on a
 * small stack. The constructor runs flatten() on each expression, which folds constants, fuses
 * common pairs into single steps and gathers calls with constant arguments into a shared table.
 * evaluate() walks the steps between two entries of start_ and takes shared calls from the
 * caller's memo, filling it on first use. A memo therefore belongs to one context: its known bits
 * must be cleared before the context changes.
 */
#include "mech/rate_program.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mech/environment.hpp"

namespace mech {

namespace {

using Step = RateProgram::Step;
using Op = RateProgram::Op;

// The binary operation of a postfix instruction, as evaluate() does it.
double apply(RateExpression::Op op, double left, double right) {
  // Power is the default here and in the two mappings below, so an operation must have passed
  // binary() before it reaches them.
  switch (op) {
    case RateExpression::Op::add: return left + right;
    case RateExpression::Op::subtract: return left - right;
    case RateExpression::Op::multiply: return left * right;
    case RateExpression::Op::divide: return left / right;
    default: return std::pow(left, right);
  }
}

bool binary(RateExpression::Op op) {
  switch (op) {
    case RateExpression::Op::add: case RateExpression::Op::subtract: case RateExpression::Op::multiply:
    case RateExpression::Op::divide: case RateExpression::Op::power: return true;
    default: return false;
  }
}

// The step of `op` whose right operand is the constant in the step.
Op with_constant(RateExpression::Op op) {
  switch (op) {
    case RateExpression::Op::add: return Op::add_constant;
    case RateExpression::Op::subtract: return Op::subtract_constant;
    case RateExpression::Op::multiply: return Op::multiply_constant;
    case RateExpression::Op::divide: return Op::divide_constant;
    default: return Op::power_constant;
  }
}

Op on_stack(RateExpression::Op op) {
  switch (op) {
    case RateExpression::Op::add: return Op::add;
    case RateExpression::Op::subtract: return Op::subtract;
    case RateExpression::Op::multiply: return Op::multiply;
    case RateExpression::Op::divide: return Op::divide;
    default: return Op::power;
  }
}

Op push(RateExpression::Op op) {
  switch (op) {
    case RateExpression::Op::temperature: return Op::temperature;
    case RateExpression::Op::cfactor: return Op::cfactor;
    case RateExpression::Op::time: return Op::time;
    case RateExpression::Op::sun: return Op::sun;
    case RateExpression::Op::quantity: return Op::quantity;
    case RateExpression::Op::state: return Op::state;
    default: return Op::constant;
  }
}

}  // namespace

// Appends one expression's steps to steps_ (its own begin at `first`).
void RateProgram::flatten(const RateExpression& expression, std::size_t first) {
  using In = RateExpression::Op;
  std::vector<Step>& steps = steps_;
  for (const RateExpression::Instruction& in : expression.program()) {
    // Counting only this expression's steps keeps a fusion from reaching back into the one before
    // it.
    const std::size_t own = steps.size() - first;
    Step* last = own >= 1 ? &steps.back() : nullptr;
    if (binary(in.op) && last) {
      Step* before = own >= 2 ? last - 1 : nullptr;
      if (last->op == Op::constant && before && before->op == Op::constant) {
        // A constant is one step, so two constants on top are the complete operands. 2*3+TEMP
        // becomes constant 6, temperature, add.
        before->value = apply(in.op, before->value, last->value);
        steps.pop_back();
        continue;
      }
      if (last->op == Op::constant) {
        // The constant's step turns into the operation and keeps its value, so TEMP/300 is
        // temperature, then divide_constant 300.
        last->op = with_constant(in.op);
        continue;
      }
      // Only a right operand is fused: it is the last step, while the left one may span many. The
      // step already holds the quantity's index, so changing its operation is enough.
      if (last->op == Op::quantity && in.op == In::multiply) {
        last->op = Op::multiply_quantity;
        continue;
      }
      // Serves the common form EXP(-1500/TEMP): constant -1500, divide_temperature, call.
      if (last->op == Op::temperature && in.op == In::divide) {
        last->op = Op::divide_temperature;
        continue;
      }
      if (last->op == Op::state && in.op == In::add) {
        last->op = Op::add_state;
        continue;
      }
      steps.push_back({on_stack(in.op)});
      continue;
    }
    if (in.op == In::negate) {
      // Negating in place leaves a plain constant, which later operators and calls can still fold.
      if (last && last->op == Op::constant) last->value = -last->value;
      else steps.push_back({Op::negate});
      continue;
    }
    if (in.op == In::call) {
      const std::size_t arity = rate_laws()[in.law].arity;
      // The arguments are all constant only if the last arity steps are constants, since each
      // constant is one step. A law of no arguments passes at once and is shared too.
      bool constant = own >= arity;
      for (std::size_t a = 0; constant && a < arity; ++a) constant = steps[steps.size() - arity + a].op == Op::constant;
      if (constant) {
        // Unused argument slots are zeroed, so the bytewise comparison below can cover the whole
        // array. Comparing bytes also keeps 0.0 and -0.0 apart.
        SharedCall call{in.law, {}};
        for (std::size_t a = 0; a < arity; ++a) call.arguments[a] = steps[steps.size() - arity + a].value;
        const auto same = [&](const SharedCall& c) {
          return c.law == call.law && std::memcmp(c.arguments, call.arguments, sizeof call.arguments) == 0;
        };
        auto at = std::find_if(shared_.begin(), shared_.end(), same);
        // Once the table is full, a new call keeps its constants on the stack and becomes an
        // ordinary call step; calls already in the table are still shared.
        if (at == shared_.end() && shared_.size() < MAX_SHARED) at = shared_.insert(at, call);
        if (at != shared_.end()) {
          // The argument steps go away because shared_ now holds their values; one step that
          // pushes the result replaces them.
          steps.resize(steps.size() - arity);
          steps.push_back({Op::shared, static_cast<std::uint16_t>(at - shared_.begin())});
          continue;
        }
      }
      steps.push_back({Op::call, in.law});
      continue;
    }
    // The instruction's law field becomes the step's index, which is how a quantity or state step
    // knows what to read.
    steps.push_back({push(in.op), in.law, in.value});
  }
}

double RateProgram::shared_value(std::size_t i, const RateContext& context, Memo& memo) const {
  // One bit per shared call, so i must stay below 64.
  const std::uint64_t bit = std::uint64_t{1} << i;
  if (!(memo.known & bit)) {
    const SharedCall& call = shared_[i];
    memo.value[i] = rate_laws()[call.law].formula(call.arguments, context);
    memo.known |= bit;
  }
  return memo.value[i];
}

RateProgram::RateProgram(std::span<const RateExpression* const> expressions) {
  start_.reserve(expressions.size() + 1);
  reads_quantities_.reserve(expressions.size());
  for (const RateExpression* e : expressions) {
    // Taken before flattening, as fusing makes the number of steps unpredictable from the
    // program's length.
    start_.push_back(static_cast<std::uint32_t>(steps_.size()));
    flatten(*e, steps_.size());
    reads_quantities_.push_back(e->reads_quantities());
  }
  // The closing entry lets evaluate() find the end of the last expression as start_[e + 1], like
  // that of the others.
  start_.push_back(static_cast<std::uint32_t>(steps_.size()));
}

double RateProgram::with_default_quantities(std::size_t e, const RateContext& given, Memo& memo) const {
  // Those of the default settings, as the expression itself takes them.
  double defaults[MAX_QUANTITIES];
  environment_values(given, Environment{}, defaults);
  // Quantities of a file have no default and read 0.
  for (std::size_t q = QUANTITY_COUNT; q < MAX_QUANTITIES; ++q) defaults[q] = 0.0;
  RateContext context = given;
  context.quantities = defaults;
  // The context now has quantities, so this second call cannot come back here. The local array
  // outlives it.
  return evaluate(e, context, memo);
}

double RateProgram::evaluate(std::size_t e, const RateContext& given, Memo& memo) const {
  if (reads_quantities_[e] && given.quantities == nullptr) return with_default_quantities(e, given, memo);
  const RateContext* context = &given;
  const double* q = context->quantities;
  const double* y = context->state;
  // A fused or shared step needs no more room than the instructions it replaces, so the
  // expression's own limit is enough.
  double stack[RateExpression::MAX_STACK];
  std::size_t top = 0;  // number of values on the stack
  for (const Step *s = steps_.data() + start_[e], *end = steps_.data() + start_[e + 1]; s != end; ++s) {
    switch (s->op) {
      case Op::constant: stack[top++] = s->value; break;
      case Op::temperature: stack[top++] = context->temperature; break;
      case Op::cfactor: stack[top++] = context->cfactor; break;
      case Op::time: stack[top++] = context->time; break;
      case Op::sun: stack[top++] = sun_factor(context->time); break;
      case Op::quantity: stack[top++] = q[s->index]; break;
      // Without concentrations a species reads 0, here and in add_state.
      case Op::state: stack[top++] = y ? y[s->index] : 0.0; break;
      case Op::add: --top; stack[top - 1] = stack[top - 1] + stack[top]; break;
      case Op::subtract: --top; stack[top - 1] = stack[top - 1] - stack[top]; break;
      case Op::multiply: --top; stack[top - 1] = stack[top - 1] * stack[top]; break;
      case Op::divide: --top; stack[top - 1] = stack[top - 1] / stack[top]; break;
      case Op::power: --top; stack[top - 1] = std::pow(stack[top - 1], stack[top]); break;
      case Op::negate: stack[top - 1] = -stack[top - 1]; break;
      case Op::call: {
        const RateLaw& law = rate_laws()[s->index];
        // After the subtraction, top is the slot of the first argument. The law reads its
        // arguments from there in written order, and the result overwrites the first.
        top -= law.arity;
        stack[top] = law.formula(stack + top, *context);
        ++top;
        break;
      }
      case Op::add_constant: stack[top - 1] = stack[top - 1] + s->value; break;
      case Op::subtract_constant: stack[top - 1] = stack[top - 1] - s->value; break;
      case Op::multiply_constant: stack[top - 1] = stack[top - 1] * s->value; break;
      case Op::divide_constant: stack[top - 1] = stack[top - 1] / s->value; break;
      case Op::power_constant: stack[top - 1] = std::pow(stack[top - 1], s->value); break;
      case Op::multiply_quantity: stack[top - 1] = stack[top - 1] * q[s->index]; break;
      case Op::divide_temperature: stack[top - 1] = stack[top - 1] / context->temperature; break;
      case Op::add_state: stack[top - 1] = stack[top - 1] + (y ? y[s->index] : 0.0); break;
      // Several expressions evaluated with one memo work out the same call once.
      case Op::shared: stack[top++] = shared_value(s->index, *context, memo); break;
    }
  }
  return stack[0];
}

}  // namespace mech
