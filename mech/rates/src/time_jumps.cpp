#include "mech/time_jumps.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace mech {

namespace {

using Op = RateExpression::Op;
using Instruction = RateExpression::Instruction;

// How a value moves with TIME between its jumps, from the simplest.
enum class Shape {
  constant,    // not at all
  held,        // constant between jumps
  line,        // a * TIME + b between jumps, a and b held
  continuous,  // some other function of TIME, continuous between jumps
  unknown,     // jumps that are not worked out
};

struct Form {
  Shape shape = Shape::constant;
  std::vector<double> jumps;  // increasing, once each
  bool reads_state = false;
  bool of_temperature = false;  // some jump's time was worked out from TEMP
  std::string why;            // for Shape::unknown
  std::size_t begin = 0;      // the first instruction of its operand's program
};

std::vector<double> merged(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> out;
  out.reserve(a.size() + b.size());
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// The operands' jumps and reasons together, in the given shape (or
// unknown, when an operand's jumps are).
Form joined(const Form& a, const Form& b, Shape shape) {
  Form out;
  out.begin = a.begin;
  out.jumps = merged(a.jumps, b.jumps);
  out.reads_state = a.reads_state || b.reads_state;
  out.of_temperature = a.of_temperature || b.of_temperature;
  out.shape = std::max({shape, a.shape == Shape::unknown ? Shape::unknown : Shape::constant,
                        b.shape == Shape::unknown ? Shape::unknown : Shape::constant});
  out.why = !a.why.empty() ? a.why : b.why;
  return out;
}

// A smooth function of the value (EXP, a power, a rate law): held stays
// held, a line becomes some continuous function.
Shape smooth(Shape s) { return s == Shape::line ? Shape::continuous : s; }

Form unknown(Form f, std::string why) {
  f.shape = Shape::unknown;
  if (f.why.empty()) f.why = std::move(why);
  return f;
}

// The first double in (lo, hi] at which reached() holds, for reached()
// false at lo, true at hi and monotone between; guess is where a straight
// line puts it. The bracket is narrowed around the guess first, so that
// a crossing costs a few dozen evaluations, not one per bit of t.
template <class Reached>
double first_reached(double lo, double hi, double guess, Reached reached) {
  if (guess > lo && guess < hi) {
    double d = 4 * std::fabs(guess) * std::numeric_limits<double>::epsilon() + std::numeric_limits<double>::min();
    if (reached(guess)) {
      hi = guess;
      for (double t = guess - d; t > lo; d *= 2, t = guess - d) {
        if (!reached(t)) { lo = t; break; }
        hi = t;
      }
    } else {
      lo = guess;
      for (double t = guess + d; t < hi; d *= 2, t = guess + d) {
        if (reached(t)) { hi = t; break; }
        lo = t;
      }
    }
  }
  for (;;) {
    const double mid = lo + (hi - lo) / 2;
    if (!(mid > lo && mid < hi)) return hi;
    (reached(mid) ? hi : lo) = mid;
  }
}

class Analysis {
 public:
  Analysis(const JumpContext& context, double from, double to)
      : context_(context),
        environment_(context.environment ? *context.environment : default_environment_),
        from_(from),
        to_(to),
        quantities_(MAX_QUANTITIES, 0.0),
        forms_(QUANTITY_COUNT + context.file_quantities.size()) {}

  Form of(const RateExpression& e) {
    const std::span<const Instruction> program = e.program();
    std::vector<Form> stack;
    for (std::size_t i = 0; i < program.size(); ++i) {
      const Instruction& in = program[i];
      Form f;
      f.begin = i;
      switch (in.op) {
        case Op::constant: case Op::temperature: case Op::cfactor: break;
        case Op::time: f.shape = Shape::line; break;
        case Op::sun: f.shape = Shape::continuous; break;
        case Op::state: f.shape = Shape::continuous; f.reads_state = true; break;
        case Op::quantity: f = quantity(in.law); f.begin = i; break;
        case Op::negate: f = std::move(stack.back()); stack.pop_back(); break;
        case Op::add: case Op::subtract: case Op::multiply: case Op::divide: case Op::power: {
          Form b = std::move(stack.back());
          stack.pop_back();
          Form a = std::move(stack.back());
          stack.pop_back();
          f = joined(a, b, arithmetic(in.op, a.shape, b.shape));
          break;
        }
        case Op::call: f = call(program, i, stack); break;
      }
      stack.push_back(std::move(f));
    }
    return std::move(stack.back());
  }

 private:
  static Shape arithmetic(Op op, Shape a, Shape b) {
    const Shape top = std::max(a, b);
    const bool a_held = a <= Shape::held, b_held = b <= Shape::held;
    switch (op) {
      case Op::add: case Op::subtract: return top <= Shape::line ? top : Shape::continuous;
      case Op::multiply: return (a_held || b_held) && top <= Shape::line ? top : Shape::continuous;
      case Op::divide: return b_held && a <= Shape::line ? top : Shape::continuous;
      default: return a_held && b_held ? top : Shape::continuous;
    }
  }

  Form call(std::span<const Instruction> program, std::size_t at, std::vector<Form>& stack) {
    const RateLaw& law = rate_laws()[program[at].law];
    std::vector<Form> args(stack.end() - static_cast<std::ptrdiff_t>(law.arity), stack.end());
    stack.resize(stack.size() - law.arity);
    if (law.name == "FLOOR") return floor_of(program, at, std::move(args[0]));
    if (law.name == "MOD") return remainder_of(program, at, std::move(args[0]), std::move(args[1]));
    Form f;
    f.begin = args.empty() ? at : args[0].begin;
    for (const Form& a : args) f = joined(f, a, std::max(f.shape, a.shape));
    if (law.reads_zenith) {
      f = joined(f, quantity(Q_ZENITH), std::max(f.shape, smooth(quantity(Q_ZENITH).shape)));
      const Form given = photolysis();
      f = joined(f, given, std::max(f.shape, given.shape));
    }
    f.shape = smooth(f.shape);
    f.begin = args.empty() ? at : args[0].begin;
    return f;
  }

  // The run's photolysis numbers together (J reads one of them, or the
  // MCM's): worked out once. One may read J itself (J57 = 0.5*J(4)), which
  // then sees the zenith alone.
  Form photolysis() {
    if (photolysis_) return *photolysis_;
    photolysis_ = Form{};
    Form all;
    for (const PhotolysisDefinition& d : environment_.photolysis) {
      const Form given = of(d.expression);
      all = joined(all, given, std::max(all.shape, given.shape));
    }
    photolysis_ = all;
    return all;
  }

  Form floor_of(std::span<const Instruction> program, std::size_t at, Form x) {
    if (x.shape == Shape::unknown) return x;
    if (x.reads_state) return unknown(std::move(x), "FLOOR of a concentration");
    if (x.shape == Shape::continuous)
      return unknown(std::move(x), "FLOOR of a function of TIME that is not a straight line between its jumps");
    if (x.shape == Shape::line) {
      const RateExpression g(std::vector<Instruction>(program.begin() + static_cast<std::ptrdiff_t>(x.begin),
                                                      program.begin() + static_cast<std::ptrdiff_t>(at)));
      const auto value = [&](double t) { return evaluate(g, t); };
      const auto index = [&](double t) { return std::floor(evaluate(g, t)); };
      if (!crossings(x, value, index)) return unknown(std::move(x), too_many());
      x.of_temperature = x.of_temperature || g.depends_on_temperature();
    }
    x.shape = x.jumps.empty() ? Shape::constant : Shape::held;
    return x;
  }

  Form remainder_of(std::span<const Instruction> program, std::size_t at, Form a, Form p) {
    const std::size_t begin = a.begin;
    Form f = joined(a, p, std::max(a.shape, p.shape));
    f.begin = begin;
    if (f.shape == Shape::unknown) return f;
    if (f.reads_state) return unknown(std::move(f), "MOD of a concentration");
    if (a.shape == Shape::continuous || p.shape > Shape::held)
      return unknown(std::move(f), "MOD of a function of TIME other than a straight line by a held value");
    if (a.shape == Shape::line) {
      const auto slice = [&](std::size_t b, std::size_t e) {
        return RateExpression(std::vector<Instruction>(program.begin() + static_cast<std::ptrdiff_t>(b),
                                                       program.begin() + static_cast<std::ptrdiff_t>(e)));
      };
      const RateExpression numerator = slice(a.begin, p.begin), divisor = slice(p.begin, at);
      const auto value = [&](double t) { return evaluate(numerator, t) / evaluate(divisor, t); };
      // The whole multiples of P that MOD removes, as fmod works them out
      // (exactly): the remainder jumps where their number changes.
      const auto index = [&](double t) {
        const double n = evaluate(numerator, t), d = evaluate(divisor, t);
        return std::round((n - std::fmod(n, d)) / d);
      };
      if (!crossings(f, value, index)) return unknown(std::move(f), too_many());
      f.of_temperature = f.of_temperature || numerator.depends_on_temperature() || divisor.depends_on_temperature();
    }
    return f;
  }

  static std::string too_many() {
    return "more than " + std::to_string(MAX_TIME_JUMPS) + " jumps in the run";
  }

  // Adds to x.jumps the times in (from, to) where index() (a whole number,
  // monotone between x's jumps, where value() is a straight line) changes.
  // false: more than MAX_TIME_JUMPS.
  template <class Value, class Index>
  bool crossings(Form& x, Value value, Index index) {
    if (!(from_ < to_)) return true;
    std::vector<double> ends = x.jumps;
    ends.push_back(to_);
    std::vector<double> found;
    double s = from_;
    for (const double e : ends) {
      const double last = std::nextafter(e, from_);
      if (last > s) {
        const double ks = index(s), ke = index(last);
        const double gs = value(s), ge = value(last);
        if (std::isfinite(ks) && std::isfinite(ke) && ks != ke) {
          if (std::fabs(ke - ks) + static_cast<double>(found.size()) > static_cast<double>(MAX_TIME_JUMPS)) return false;
          const double step = ke > ks ? 1.0 : -1.0;
          for (double k = ks + step; k * step <= ke * step; k += step) {
            const double guess = s + (k - gs) / (ge - gs) * (last - s);
            found.push_back(first_reached(s, last, guess,
                                          [&](double t) { return step > 0 ? index(t) >= k : index(t) <= k; }));
          }
        }
      }
      s = e;
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    x.jumps = merged(x.jumps, found);
    return x.jumps.size() <= MAX_TIME_JUMPS;
  }

  Form quantity(std::size_t q) {
    if (q >= forms_.size()) return {};  // a run's photolysis numbers: read through J only
    if (forms_[q]) return *forms_[q];
    Form f;
    if (q >= QUANTITY_COUNT) {
      f = of(context_.file_quantities[q - QUANTITY_COUNT]);
    } else if (const QuantityDefinition* given = definition(q)) {
      f = of(given->expression);
    } else if (q == Q_ZENITH) {
      f.shape = Shape::continuous;
    } else {
      // The built-in formulas read TEMP and the air before them.
      for (std::size_t air = Q_M; air <= Q_H2O && air < q; ++air) {
        const Form a = quantity(air);
        f = joined(f, a, std::max(f.shape, smooth(a.shape)));
      }
    }
    forms_[q] = f;
    return f;
  }

  const QuantityDefinition* definition(std::size_t q) const {
    const QuantityDefinition* given = nullptr;
    for (const QuantityDefinition& d : environment_.definitions)
      if (d.index == q) given = &d;  // a later one wins
    return given;
  }

  // e at time t, with the environment's and the file's quantities there
  // (concentrations read 0).
  double evaluate(const RateExpression& e, double t) {
    RateContext c{context_.temperature, context_.cfactor, t, quantities_.data(), nullptr};
    environment_values(c, environment_, quantities_.data());
    const std::span<const RateExpression> file = context_.file_quantities;
    for (std::size_t j = 0; j < file.size(); ++j) quantities_[QUANTITY_COUNT + j] = file[j].evaluate(c);
    return e.evaluate(c);
  }

  static inline const Environment default_environment_{};
  const JumpContext& context_;
  const Environment& environment_;
  double from_, to_;
  std::vector<double> quantities_;
  std::vector<std::optional<Form>> forms_;
  std::optional<Form> photolysis_;
};

}  // namespace

TimeJumps time_jumps(std::span<const RateExpression* const> rates, const JumpContext& context, double from,
                     double to) {
  TimeJumps out;
  Analysis analysis(context, from, to);
  for (const RateExpression* rate : rates) {
    if (!rate->depends_on_time() && !rate->reads_quantities()) continue;
    const Form f = analysis.of(*rate);
    if (f.shape == Shape::unknown) out.unknown.push_back(f.why);
    out.times = merged(out.times, f.jumps);
    out.of_temperature = out.of_temperature || f.of_temperature;
  }
  return out;
}

std::string unknown_jumps(const RateExpression& rate, std::span<const RateExpression> file_quantities) {
  const RateExpression* one[] = {&rate};
  JumpContext context;
  context.temperature = 298.15;
  context.file_quantities = file_quantities;
  TimeJumps j = time_jumps(one, context, 0, 0);
  return j.unknown.empty() ? std::string() : j.unknown.front();
}

}  // namespace mech
