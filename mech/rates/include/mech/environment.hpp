// The quantities a rate may read besides TEMP, CFACTOR and TIME: the air
// (M, O2, N2, H2O), the solar zenith angle ZENITH, and the MCM's named
// rate coefficients (KMT01 ... KBPPN) as functions of them. They are
// computed in a fixed order, each from TEMP, TIME and the ones before it,
// into one array the rates read (RateContext::quantities); a run may
// replace any of them by an expression of TIME, TEMP and earlier names.
//
// M = p / (k_B T) from the pressure (hPa), O2 = 0.2095 M, N2 = 0.7809 M,
// H2O from the relative humidity over liquid water at TEMP. ZENITH (in
// radians) from latitude, longitude, the date and TIME (seconds from
// 00:00 UT of that date) by the low-precision formulas for the sun of the
// astronomical almanac (about 0.01 degree, 1950 to 2050); see
// solar_zenith().
#pragma once

#include <bitset>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mech/rate_expression.hpp"

namespace mech {

// The places of the air and the zenith angle in the array of quantities.
enum Quantity : std::size_t { Q_M = 0, Q_O2, Q_N2, Q_H2O, Q_ZENITH };

// Every quantity's name, in the order they are computed (upper case; the
// reader matches them in any case).
std::span<const std::string_view> quantity_names();
std::optional<std::size_t> find_quantity(std::string_view name);
inline constexpr std::size_t QUANTITY_COUNT = 38;
// The built-in quantities and those a file defines (#INLINE F90_RCONST),
// which follow them: QUANTITY_COUNT + i is the file's i-th. Then the
// photolysis numbers a run gives (--define J57=...): from PHOTOLYSIS_AT
// their count, then a number and its value for each.
inline constexpr std::size_t MAX_FILE_QUANTITIES = 200;
inline constexpr std::size_t MAX_PHOTOLYSIS_DEFINITIONS = 32;
inline constexpr std::size_t PHOTOLYSIS_AT = QUANTITY_COUNT + MAX_FILE_QUANTITIES;
inline constexpr std::size_t MAX_QUANTITIES = PHOTOLYSIS_AT + 1 + 2 * MAX_PHOTOLYSIS_DEFINITIONS;

// What a run states of the air and the place.
struct EnvironmentSettings {
  double pressure = 1013.25;       // hPa
  double relative_humidity = 50;   // percent, over liquid water
  double latitude = 0;             // degrees north
  double longitude = 0;            // degrees east
  // Days from 2000-01-01 12:00 UT to 00:00 UT of the date (date_days()):
  // by default 2000-03-20.
  double date = 78.5;
};

// "YYYY-MM-DD" (Gregorian) as EnvironmentSettings::date, or nothing.
std::optional<double> date_days(std::string_view text);

// A quantity given by an expression instead of its built-in formula.
struct QuantityDefinition {
  std::size_t index;  // into quantity_names()
  RateExpression expression;
};

// A photolysis number by an expression (J(57), which the MCM's list lacks).
struct PhotolysisDefinition {
  double number;
  RateExpression expression;
};

struct Environment {
  EnvironmentSettings settings;
  std::vector<QuantityDefinition> definitions;  // a later one of the same index wins
  std::vector<PhotolysisDefinition> photolysis;  // one a number
  // Whether some quantity changes with TIME besides ZENITH (a definition
  // that reads TIME or SUN).
  bool time_dependent_definitions() const;
  // Which quantities change with TIME through the definitions: one defined
  // by an expression of TIME or SUN or of a quantity before it that
  // changes, and a built-in one whose air (M, O2, N2, H2O: all the
  // built-in formulas read besides TEMP) changes. ZENITH's own formula is
  // not counted: a rate that reads it is one of time already.
  std::bitset<QUANTITY_COUNT> quantities_of_time() const;
};

// NAME = EXPR as a run gives it (--define NAME=EXPR).
struct QuantityText {
  std::string name;
  std::string expression;
};

// Makes quantity `name` (any case) the expression `text`, of TIME, TEMP,
// CFACTOR, SUN and the quantities before it (and the rate laws), replacing
// its formula or an earlier definition; `name` J<number> (J57) gives that
// photolysis number, of all the quantities. "" on success, else the problem.
std::string define_quantity(Environment& environment, std::string_view name, std::string_view text);

// The environment of settings and definitions in order; "" or the first
// problem (a pressure that is not positive and finite, a relative
// humidity outside [0, 100], a latitude outside [-90, 90], a longitude
// outside [-180, 180], a date outside 1950-01-01 to 2050-12-31, a definition
// that cannot be made).
std::string make_environment(const EnvironmentSettings& settings, std::span<const QuantityText> definitions,
                             Environment& out);

// Fills out[0 .. QUANTITY_COUNT) and the run's photolysis numbers from
// out[PHOTOLYSIS_AT] (out holds MAX_QUANTITIES) at context's TEMP and TIME
// (context's own quantities are not read). Allocation-free.
void environment_values(const RateContext& context, const Environment& environment, double* out);

// The solar zenith angle in radians, with n = date + seconds / 86400
// days from 2000-01-01 12:00 UT (angles in degrees):
//   mean longitude L = 280.460 + 0.9856474 n, mean anomaly
//   g = 357.528 + 0.9856003 n, ecliptic longitude
//   lambda = L + 1.915 sin g + 0.020 sin 2g, obliquity
//   eps = 23.439 - 0.0000004 n, right ascension
//   alpha = atan2(cos eps sin lambda, cos lambda), declination
//   d = asin(sin eps sin lambda), sidereal time (hours)
//   gmst = 18.697374558 + 24.06570982441908 n, hour angle
//   h = 15 gmst + longitude - alpha, and
//   cos(zenith) = sin(lat) sin(d) + cos(lat) cos(d) cos(h).
// Geometric: no refraction. seconds may pass a day: the days go on.
double solar_zenith(double latitude, double longitude, double date, double seconds);

// The MCM's photolysis frequency number n (1-8, 11-24, 31-35, 41, 51-56)
// at zenith angle z: l cos(z)^m exp(-n / cos(z)), 0 for |z| >= 90
// degrees; NaN for a number the MCM does not have, or a zenith that is NaN.
double mcm_photolysis(double number, double zenith);

// The MCM photolysis number of KPP's name for it (J_O3_O1D = 1, ...,
// J_HCHO_H = 11, ..., J_NOA = 56), or nothing.
std::optional<double> photolysis_number(std::string_view name);

}  // namespace mech
