// A rate coefficient as written in the file, compiled once into a short
// postfix program and evaluated for a temperature, a CFACTOR and a time.
//
// The language: numbers (1, 2.5, 1e-3, Fortran's 1.0D-12, an optional kind
// suffix _dp), + - * / (left-associative), ** and ^ (right-associative,
// binding tighter than a sign, so -2**2 = -4), parentheses, the temperature
// TEMP, the mechanism's CFACTOR, the time TIME in seconds, KPP's diurnal
// factor SUN (of TIME), the environment's quantities (environment.hpp: M,
// O2, N2, H2O, ZENITH, the MCM's KMT01 ...), KPP's names of the MCM's
// photolysis numbers (J_NO2 is 4), and calls of the rate laws of
// rate_laws.hpp (EXP, LOG, ARR2, ARR_AB, J, MIN, ...).
// Names are case-insensitive. The reader (parse.hpp) builds these; nothing
// else does.
//
// evaluate() is const, allocation-free and reentrant: one expression may be
// evaluated by any number of threads at once. Results follow IEEE double
// arithmetic in the order written (no reassociation); a non-finite result is
// returned as is, the caller decides whether it is an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mech/rate_laws.hpp"

namespace mech {

class RateExpression {
 public:
  enum class Op : std::uint8_t {
    constant,     // push value
    temperature,  // push TEMP
    cfactor,      // push CFACTOR
    time,         // push TIME
    sun,          // push SUN at TIME
    add, subtract, multiply, divide, power, negate,
    call,         // pops the law's arguments (the last on top), pushes its value
    quantity,     // push the environment's quantity number `law`
    state,        // push the concentration of variable species number `law` (C(ind_X))
  };
  struct Instruction {
    Op op;
    std::uint16_t law = 0;  // for call: the index into rate_laws(); for quantity, its place
    double value = 0;       // for constant
  };

  RateExpression() = default;  // the constant 0
  explicit RateExpression(std::vector<Instruction> program);

  double evaluate(const RateContext& context) const;
  double evaluate(double temperature) const { return evaluate(RateContext{temperature}); }
  bool depends_on_temperature() const { return uses_temperature_; }
  // Whether the value changes with TIME (through TIME or SUN): such a rate
  // is a function of time that the integration evaluates as it goes.
  bool depends_on_time() const { return uses_time_; }
  // Whether it reads SUN (whose kinks at sunrise and sunset the run steps to).
  bool reads_sun() const { return uses_sun_; }
  // Whether the value reads a concentration (C(ind_X) of an #INLINE
  // F90_RCONST assignment).
  bool reads_state() const { return uses_state_; }
  // Whether it reads a quantity the file defines (#INLINE F90_RCONST).
  bool reads_file_quantities() const;
  // The same expression with each concentration's number i replaced by
  // species[i].
  RateExpression with_species(const std::vector<std::uint16_t>& species) const;
  // Whether the value reads the environment's quantities (M, KMT01, J, ...).
  bool reads_quantities() const { return uses_quantities_; }
  // Whether the value reads quantity number q (J reads ZENITH).
  bool reads_quantity(std::size_t q) const;
  // Whether the expression calls rate_laws()[law].
  bool calls(std::size_t law) const;

  // What moves when the value is differentiated: quantity number
  // `quantity` (a file's, QUANTITY_COUNT + i) or the concentration of
  // variable species `species`; NONE for neither.
  static constexpr std::uint32_t NONE = 0xFFFFFFFFu;
  struct Moving {
    std::uint32_t quantity = NONE;
    std::uint32_t species = NONE;
  };
  // The derivative of evaluate(context) by what moves, taken along the
  // same operations (rate_derivative.cpp): exact, not a difference
  // quotient. NaN when a rate law is called with an argument that moves
  // (see differentiable()). Allocation-free.
  double derivative(const RateContext& context, Moving moving) const;
  // Whether derivative() by `moving` is finite wherever the value is: no
  // rate law takes an argument that moves.
  bool differentiable(Moving moving) const;
  // Whether the value is a sum of constant multiples of concentrations
  // plus a constant: then its derivative by each is the same everywhere.
  bool affine_in_state() const;

  // The postfix program itself, for analyses of the expression's form
  // (time_jumps.hpp) and for flattening many into one (rate_program.hpp):
  // each operand's instructions are a contiguous run ending just before
  // the instruction that takes it.
  std::span<const Instruction> program() const { return program_; }

  // Deepest stack the program needs; evaluate() keeps at most
  // MAX_STACK values on its own stack, the reader refuses deeper ones.
  static constexpr std::size_t MAX_STACK = 64;
  std::size_t stack_depth() const { return depth_; }

 private:
  // given, or, when the expression reads quantities and given has none, a
  // copy of it in scratch that reads those of the default settings, made in
  // defaults (MAX_QUANTITIES values; a file's own quantities are then 0).
  const RateContext& with_default_quantities(const RateContext& given, RateContext& scratch,
                                             double* defaults) const;

  std::vector<Instruction> program_{{Op::constant, 0, 0.0}};
  bool uses_temperature_ = false;
  bool uses_time_ = false;
  bool uses_sun_ = false;
  bool uses_quantities_ = false;
  bool uses_state_ = false;
  std::size_t depth_ = 1;
};

}  // namespace mech
