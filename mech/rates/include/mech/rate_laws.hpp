// The functions a rate coefficient may call, in one table: the reader
// recognises their names and checks their arguments from it, the
// evaluator calls their formulas through it, and `kinsim check` lists the
// ones a mechanism uses from it. A new rate law is one entry here and one
// plain function in rate_laws.cpp; nothing else changes.
//
// The table holds KPP's library of rate laws (ARR_abc, EP2, FALL,
// k3rd_jpl, ...) besides the elementary functions. As in KPP, some of them
// read the temperature TEMP and the mechanism's CFACTOR without taking
// them as arguments: those see the evaluation's RateContext.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mech {

// What a rate may read besides its arguments: the temperature (K), the
// mechanism's CFACTOR (concentration units per the file's units; air is
// 1e6 * CFACTOR in KPP's SAPRC forms), the time in seconds, and the
// environment's quantities (mech/environment.hpp: M, O2, ..., ZENITH,
// the MCM's coefficients), or null for the ones at the default settings.
struct RateContext {
  double temperature = 0;
  double cfactor = 1;
  double time = 0;
  const double* quantities = nullptr;
  // The variable species' concentrations, or null (then they read 0).
  const double* state = nullptr;
};

struct RateLaw {
  static constexpr std::size_t MAX_ARITY = 8;

  std::string_view name;  // upper case; the reader matches it in any case
  std::size_t arity;
  std::array<std::string_view, MAX_ARITY> parameters;  // the first `arity` name the arguments
  // The formula: arguments[0 .. arity) and the context in, the value out.
  // Plain IEEE arithmetic in the order the formula is written,
  // allocation-free.
  double (*formula)(const double* arguments, const RateContext& context);
  bool reads_temperature;  // TEMP from the context, not from an argument
  std::string_view doc;    // one line
  // The law reads the zenith angle from the context's quantities (so it
  // changes with TIME).
  bool reads_zenith = false;
};

// Every rate law, in a fixed order (an index into it names a law).
std::span<const RateLaw> rate_laws();

// The index of the law called `name` (any case), or nothing. A name may
// have forms of different argument counts (ARR2: KPP's three-argument form
// and KPP 2's two-argument one, each with its own formula); the first
// overload finds its first form, the second the form of `arity` arguments.
std::optional<std::size_t> find_rate_law(std::string_view name);
std::optional<std::size_t> find_rate_law(std::string_view name, std::size_t arity);
// Every form of `name` (any case), in table order.
std::vector<std::size_t> rate_law_forms(std::string_view name);

// "ARR2(A, B, TEMP)": the name and its parameters, as messages show it.
std::string signature(const RateLaw& law);

// "EXP, LOG, ...": every law's name once, in table order.
std::string rate_law_names();

// KPP's diurnal factor at `seconds` from midnight of day 0: 0 before 4:30
// and after 19:30 local hour, 1 at noon, a smooth bell between.
double sun_factor(double seconds);

// The times in (from, to) where SUN's curvature jumps: sunrise and sunset
// of each day (SUN and its slope are continuous there, its second
// derivative is not), in increasing order, into times (cleared first).
void sun_kinks(double from, double to, std::vector<double>& times);

}  // namespace mech
