// Forward differentiation of a rate expression: each value on the stack
// carries its derivative by what moves. The values are computed by the same
// operations as evaluate(), so the derivative is that of the very value the
// derivative and the Jacobian use.
#include "mech/rate_expression.hpp"

#include <cmath>
#include <limits>

#include "mech/environment.hpp"

namespace mech {

namespace {

// Whether instruction `in` pushes a value that moves.
bool pushes_moving(const RateExpression::Instruction& in, RateExpression::Moving moving) {
  using Op = RateExpression::Op;
  // The field law holds the quantity's index or the species' index, depending on op.
  return (in.op == Op::quantity && in.law == moving.quantity) || (in.op == Op::state && in.law == moving.species);
}

// Relies on the declaration order of Op: whatever is declared up to sun must push one value. A
// call is left out because it sets its own slope.
bool pushes(RateExpression::Op op) {
  using Op = RateExpression::Op;
  return op <= Op::sun || op == Op::quantity || op == Op::state;
}

}  // namespace

// Runs the program on two parallel stacks, values and slopes. For x * x at x = 3 both operands
// have slope 1, so the product has value 9 and slope 1 * 3 + 3 * 1 = 6. Everything but the chosen
// quantity or species is held fixed, so TEMP has slope 0 even beside a quantity that depends on
// it.
double RateExpression::derivative(const RateContext& given, Moving moving) const {
  double defaults[MAX_QUANTITIES];
  RateContext scratch;
  const RateContext& context = with_default_quantities(given, scratch, defaults);
  double value[MAX_STACK], slope[MAX_STACK];
  std::size_t top = 0;
  const std::span<const RateLaw> laws = rate_laws();
  for (const Instruction& in : program_) {
    switch (in.op) {
      case Op::constant: value[top++] = in.value; break;
      case Op::temperature: value[top++] = context.temperature; break;
      case Op::cfactor: value[top++] = context.cfactor; break;
      case Op::time: value[top++] = context.time; break;
      case Op::sun: value[top++] = sun_factor(context.time); break;
      case Op::quantity: value[top++] = context.quantities[in.law]; break;
      // Without a state each concentration reads as 0, yet the moving species still gets slope 1
      // below.
      case Op::state: value[top++] = context.state ? context.state[in.law] : 0.0; break;
      case Op::add:
        --top;
        value[top - 1] = value[top - 1] + value[top];
        slope[top - 1] = slope[top - 1] + slope[top];
        break;
      case Op::subtract:
        --top;
        value[top - 1] = value[top - 1] - value[top];
        slope[top - 1] = slope[top - 1] - slope[top];
        break;
      case Op::multiply:
        --top;
        // The slope comes first because it needs the left operand's old value, which the next line
        // overwrites.
        slope[top - 1] = slope[top - 1] * value[top] + value[top - 1] * slope[top];
        value[top - 1] = value[top - 1] * value[top];
        break;
      case Op::divide: {
        --top;
        const double q = value[top - 1] / value[top];
        // The quotient rule written with q. For 6 / x at x = 3, q is 2 and the slope is (0 - 2 *
        // 1) / 3 = -2/3.
        slope[top - 1] = (slope[top - 1] - q * slope[top]) / value[top];
        value[top - 1] = q;
        break;
      }
      case Op::power: {
        --top;
        // The base's term is skipped when its slope is 0: with a = 0 and b = 0.5 the power a**(b -
        // 1) is infinite, and infinity times 0 would turn the slope into NaN.
        const double a = value[top - 1], b = value[top], p = std::pow(a, b);
        // The exponent's term only when it moves: log of a base <= 0 is
        // not finite, and a constant exponent (the usual case) needs none.
        double d = slope[top - 1] == 0.0 ? 0.0 : b * std::pow(a, b - 1.0) * slope[top - 1];
        if (slope[top] != 0.0) d += p * std::log(a) * slope[top];
        slope[top - 1] = d;
        value[top - 1] = p;
        break;
      }
      case Op::negate:
        value[top - 1] = -value[top - 1];
        slope[top - 1] = -slope[top - 1];
        break;
      case Op::call: {
        const RateLaw& law = laws[in.law];
        // The arguments now start at value[top], first one lowest; the result replaces the first,
        // or is a new entry for a law without arguments.
        top -= law.arity;
        bool moves = false;
        for (std::size_t a = 0; a < law.arity; ++a) moves = moves || slope[top + a] != 0.0;
        value[top] = law.formula(value + top, context);
        // The laws supply no derivatives, so a moving argument yields NaN instead of a wrong
        // number. differentiable() tells beforehand whether a program passes one.
        slope[top] = moves ? std::numeric_limits<double>::quiet_NaN() : 0.0;
        ++top;
        break;
      }
    }
    // A value just pushed: its slope is 1 if it is what moves.
    if (pushes(in.op)) slope[top - 1] = pushes_moving(in, moving) ? 1.0 : 0.0;
  }
  return slope[0];
}

// Follows derivative()'s stack with flags instead of numbers, so it needs no context. It looks at
// structure only: x - x still counts as moving, and a true result does not promise a finite slope.
bool RateExpression::differentiable(Moving moving) const {
  bool moves[MAX_STACK];
  std::size_t top = 0;
  for (const Instruction& in : program_) {
    switch (in.op) {
      case Op::add: case Op::subtract: case Op::multiply: case Op::divide: case Op::power:
        --top;
        moves[top - 1] = moves[top - 1] || moves[top];
        break;
      case Op::negate: break;
      case Op::call: {
        const std::size_t arity = rate_laws()[in.law].arity;
        top -= arity;
        for (std::size_t a = 0; a < arity; ++a)
          if (moves[top + a]) return false;
        // No argument moves here, so neither does the result.
        moves[top++] = false;
        break;
      }
      default: moves[top++] = pushes_moving(in, moving); break;
    }
  }
  return true;
}

// True when the value is a constant plus constant multiples of concentrations: 2 * x + 3 passes, x
// * y does not. An expression that reads no concentration passes too.
bool RateExpression::affine_in_state() const {
  // Quantities, temperature and time would make the coefficients change during a run.
  if (uses_quantities_ || uses_temperature_ || uses_time_) return false;
  bool moves[MAX_STACK];  // whether a value reads a concentration
  std::size_t top = 0;
  for (const Instruction& in : program_) {
    switch (in.op) {
      case Op::add: case Op::subtract:
        --top;
        moves[top - 1] = moves[top - 1] || moves[top];
        break;
      case Op::multiply:
        --top;
        if (moves[top - 1] && moves[top]) return false;
        moves[top - 1] = moves[top - 1] || moves[top];
        break;
      case Op::divide: case Op::power:
        --top;
        // A moving divisor or exponent is never affine. For a division the numerator's flag stays
        // as the result's, so x / 2 still counts as moving.
        if (moves[top]) return false;
        // Any power of a moving base is refused, even x**1, as the exponent's value is not
        // examined.
        if (in.op == Op::power && moves[top - 1]) return false;
        break;
      case Op::negate: break;
      case Op::call: {
        const std::size_t arity = rate_laws()[in.law].arity;
        top -= arity;
        for (std::size_t a = 0; a < arity; ++a)
          if (moves[top + a]) return false;
        moves[top++] = false;
        break;
      }
      default: moves[top++] = in.op == Op::state; break;
    }
  }
  return true;
}

}  // namespace mech
