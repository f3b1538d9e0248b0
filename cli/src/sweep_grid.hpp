// The cases of `kinsim sweep`: each --vary NAME=FROM:TO:COUNT[:log] is one
// axis of values, and the cases are every combination of them, the first
// axis varying slowest.
//
// NAME is TEMP (the temperature), rtol, atol, init:SPECIES (an initial
// value, or the value a fixed species is held at), rate:TAG (a rate
// coefficient), scale:TAG (a multiplier on the coefficients of the
// reactions a tag or a glob of tags names, after --scale's), or a bare name: a species (variable or fixed) of the
// mechanism or a reaction's tag, whichever it is (both is an error that
// asks for the prefix). Values are FROM + i * (TO - FROM) / (COUNT - 1),
// the last one TO itself (as numpy's linspace); with :log, FROM * (TO /
// FROM)^(i / (COUNT - 1)), both ends positive. COUNT = 1 gives FROM.
#pragma once

#include <string>
#include <vector>

#include "ensemble/mechanism_case.hpp"
#include "mech/mechanism.hpp"

namespace cli {

// The most cases a sweep runs, and so the most values of one axis.
inline constexpr std::size_t MAX_CASES = 10000000;

struct SweepAxis {
  enum class Kind { temperature, rtol, atol, initial, rate, multiplier };
  Kind kind;
  std::string name;    // the species or tag of initial and rate, the tag or glob of multiplier
  std::string column;  // TEMP, rtol, atol, init:NAME, rate:TAG, scale:TAG
  std::vector<double> values;
};

// Reads one --vary value against the mechanism; false with error set when
// it is not one.
bool read_axis(const std::string& text, const mech::Mechanism& mechanism, SweepAxis& axis, std::string& error);

// How many cases the axes make (the product of their sizes), saturating at
// max + 1 so that an absurd grid is caught before it is built.
std::size_t grid_size(const std::vector<SweepAxis>& axes, std::size_t max);

// Case k of the grid, and the values of its columns in axis order.
ensemble::Case grid_case(const std::vector<SweepAxis>& axes, std::size_t k, std::vector<double>& columns);

}  // namespace cli
