/*
 * Computes the air, the solar zenith angle and the MCM's coefficients for one temperature and
 * time, and builds the Environment that may replace their formulas. A run's settings and texts go
 * through make_environment(), which checks the settings and hands each text to define_quantity()
 * to be parsed and kept. environment_values() then walks the table of built-in formulas in index
 * order, taking a definition where there is one, and writes into the same array the later formulas
 * read. That order is the central rule: a quantity may depend only on those with a lower index.
 * The solar and photolysis functions keep no state and can be called alone.
 */
#include "mech/environment.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "findings.hpp"
#include "lexer.hpp"
#include "name_case.hpp"
#include "photolysis_numbers.hpp"
#include "rate_parser.hpp"

namespace mech {

namespace {

// The pieces in order, appended (GCC 12 misreads "literal" + std::string
// chains at -O3).
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string s;
  for (const std::string_view p : pieces) s.append(p);
  return s;
}

constexpr double BOLTZMANN = 1.380649e-23;  // J K-1
// Used both for the degree conversion in solar_zenith() and for the horizon test in
// mcm_photolysis(), so the two agree on where 90 degrees is.
constexpr double PI = 3.14159265358979323846;

// Air in molecules cm-3 at p hPa: p * 100 Pa / (k_B T) m-3, times 1e-6.
double air(double hpa, double t) { return hpa * 100.0 / (BOLTZMANN * t) * 1.0e-6; }
// Saturation vapour pressure over liquid water (hPa) at t K.
double saturation(double t) { return 6.112 * std::exp(17.67 * (t - 273.15) / (t - 29.65)); }

// The MCM's Troe form: k0 (already times M), kinf and the broadening Fc.
double troe(double k0, double kinf, double fc) {
  // The low and high pressure limits are joined as k0 kinf / (k0 + kinf) and lowered by a factor
  // f, which is strongest where the limits are equal. With k0 = kinf, kr is 1, x is 0 and f is fc
  // itself, so the result is kinf * fc / 2. Far from there x * x grows, f tends to 1 and the
  // smaller limit is returned. The logarithms need k0, kinf and fc to be positive.
  const double kr = k0 / kinf;
  const double nc = 0.75 - 1.27 * std::log10(fc);
  const double x = std::log10(kr) / nc;
  const double f = std::pow(10.0, std::log10(fc) / (1.0 + x * x));
  return k0 * kinf * f / (k0 + kinf);
}

// What a built-in formula sees. q is the array being filled, so a formula may read only places
// below its own: the higher ones are not yet computed for this context. s is a reference, so an In
// must not outlive the settings it was made from.
struct In {
  double t;      // TEMP
  double time;   // TIME
  const double* q;
  const EnvironmentSettings& s;
  double r(double e) const { return std::pow(t / 300.0, e); }  // (T/300)^e
  double m() const { return q[Q_M]; }
};
using Formula = double (*)(const In&);

// One built-in quantity. The formula is a plain function pointer, so the lambdas in the table
// cannot capture anything: whatever they need must come through In.
struct Entry {
  std::string_view name;
  Formula formula;
};

// The position in this table is the quantity's number. The first five must stay in the order of
// enum Quantity, since In::m() and others index by it. Of the array, the formulas read only M, O2
// and H2O; quantities_of_time() counts on nothing beyond the four air quantities being read here,
// so a formula that reads another coefficient needs a change there too.
constexpr Entry ENTRIES[] = {
    {"M", [](const In& i) { return air(i.s.pressure, i.t); }},
    {"O2", [](const In& i) { return 0.2095 * i.m(); }},
    {"N2", [](const In& i) { return 0.7809 * i.m(); }},
    {"H2O", [](const In& i) { return i.s.relative_humidity / 100.0 * air(saturation(i.t), i.t); }},
    {"ZENITH", [](const In& i) {
       // The one built-in formula that reads TIME; the others change with time only if the air
       // they read does.
       return solar_zenith(i.s.latitude, i.s.longitude, i.s.date, i.time);
     }},
    {"K14ISOM1", [](const In& i) { return 3.00e7 * std::exp(-5300.0 / i.t); }},
    {"K298CH3O2", [](const In&) { return 3.5e-13; }},
    {"KAPHO2", [](const In& i) { return 5.2e-13 * std::exp(980.0 / i.t); }},
    {"KAPNO", [](const In& i) { return 7.5e-12 * std::exp(290.0 / i.t); }},
    {"KCH3O2", [](const In& i) { return 1.03e-13 * std::exp(365.0 / i.t); }},
    {"KDEC", [](const In&) { return 1.0e6; }},
    {"KMT05", [](const In& i) { return 1.44e-13 * (1.0 + i.m() / 4.2e19); }},
    {"KMT06", [](const In& i) { return 1.0 + 1.40e-21 * std::exp(2200.0 / i.t) * i.q[Q_H2O]; }},
    {"KMT18", [](const In& i) {
       // Linear in O2 while the second term of the denominator is small; for large O2 the value
       // levels off at the ratio of the two coefficients, about 1.27e-10 * exp(-340 / T).
       const double o2 = i.q[Q_O2];
       return 9.5e-39 * o2 * std::exp(5270.0 / i.t) / (1.0 + 7.5e-29 * o2 * std::exp(5610.0 / i.t));
     }},
    {"KNO3AL", [](const In& i) { return 1.44e-12 * std::exp(-1862.0 / i.t); }},
    {"KRO2HO2", [](const In& i) { return 2.91e-13 * std::exp(1300.0 / i.t); }},
    {"KRO2NO", [](const In& i) { return 2.7e-12 * std::exp(360.0 / i.t); }},
    {"KRO2NO3", [](const In&) { return 2.3e-12; }},
    {"KROPRIM", [](const In& i) { return 2.50e-14 * std::exp(-300.0 / i.t); }},
    {"KROSEC", [](const In& i) { return 2.50e-14 * std::exp(-300.0 / i.t); }},
    {"KMT11", [](const In& i) {
       const double k1 = 2.40e-14 * std::exp(460.0 / i.t);
       const double k3 = 6.50e-34 * std::exp(1335.0 / i.t);
       const double k4 = 2.70e-17 * std::exp(2199.0 / i.t);
       // The term in M levels off: while k3 * M is far below k4 it is about k3 * M, and far above
       // k4 it approaches k4. k1 does not depend on M.
       const double k2 = (k3 * i.m()) / (1.0 + (k3 * i.m()) / k4);
       return k1 + k2;
     }},
    {"KMT01", [](const In& i) { return troe(1.0e-31 * i.m() * i.r(-1.6), 5.0e-11 * i.r(-0.3), 0.85); }},
    {"KMT02", [](const In& i) { return troe(1.3e-31 * i.m() * i.r(-1.5), 2.3e-11 * i.r(0.24), 0.6); }},
    {"KMT03", [](const In& i) { return troe(3.6e-30 * i.m() * i.r(-4.1), 1.9e-12 * i.r(0.2), 0.35); }},
    {"KMT04", [](const In& i) {
       return troe(1.3e-3 * i.m() * i.r(-3.5) * std::exp(-11000.0 / i.t), 9.7e14 * i.r(0.1) * std::exp(-11080.0 / i.t),
                   0.35);
     }},
    {"KMT07", [](const In& i) { return troe(7.4e-31 * i.m() * i.r(-2.4), 3.3e-11 * i.r(-0.3), 0.81); }},
    {"KMT08", [](const In& i) { return troe(3.2e-30 * i.m() * i.r(-4.5), 3.0e-11, 0.41); }},
    {"KMT09", [](const In& i) { return troe(1.4e-31 * i.m() * i.r(-3.1), 4.0e-12, 0.4); }},
    {"KMT10", [](const In& i) {
       return troe(4.10e-5 * i.m() * std::exp(-10650.0 / i.t), 6.0e15 * std::exp(-11170.0 / i.t), 0.4);
     }},
    {"KMT12", [](const In& i) { return troe(2.5e-31 * i.m() * i.r(-2.6), 2.0e-12, 0.53); }},
    {"KMT13", [](const In& i) { return troe(2.5e-30 * i.m() * i.r(-5.5), 1.8e-11, 0.36); }},
    {"KMT14", [](const In& i) {
       return troe(9.0e-5 * std::exp(-9690.0 / i.t) * i.m(), 1.1e16 * std::exp(-10560.0 / i.t), 0.36);
     }},
    {"KMT15", [](const In& i) { return troe(8.6e-29 * i.m() * i.r(-3.1), 9.0e-12 * i.r(-0.85), 0.48); }},
    {"KMT16", [](const In& i) { return troe(8.0e-27 * i.m() * i.r(-3.5), 3.0e-11 * i.r(-1.0), 0.5); }},
    {"KMT17", [](const In& i) {
       // Here the broadening factor varies with temperature: at 300 K it is 0.143 + 0.230, about
       // 0.37.
       return troe(5.0e-30 * i.m() * i.r(-1.5), 1.0e-12, 0.17 * std::exp(-51.0 / i.t) + std::exp(-i.t / 204.0));
     }},
    {"KFPAN", [](const In& i) { return troe(3.28e-28 * i.m() * i.r(-6.87), 1.125e-11 * i.r(-1.105), 0.30); }},
    {"KBPAN", [](const In& i) {
       return troe(1.10e-5 * i.m() * std::exp(-10100.0 / i.t), 1.90e17 * std::exp(-14100.0 / i.t), 0.30);
     }},
    {"KBPPN", [](const In& i) {
       return troe(1.7e-3 * std::exp(-11280.0 / i.t) * i.m(), 8.3e16 * std::exp(-13940.0 / i.t), 0.36);
     }},
};
// An entry added or removed must be matched by QUANTITY_COUNT in the header, which also fixes
// where a file's own quantities begin in the array.
static_assert(std::size(ENTRIES) == QUANTITY_COUNT);

// Taken from ENTRIES at compile time, so names and formulas cannot get out of step. The array has
// static storage, so the span that quantity_names() returns stays valid for the whole run.
constexpr std::array<std::string_view, QUANTITY_COUNT> NAMES = [] {
  std::array<std::string_view, QUANTITY_COUNT> n{};
  for (std::size_t i = 0; i < QUANTITY_COUNT; ++i) n[i] = ENTRIES[i].name;
  return n;
}();

// MCM number, l, m, n.
struct Photolysis {
  int number;
  std::string_view name;  // KPP's constant for it
  // l is the scale, m the power of cos(zenith) and n the coefficient in the exponential;
  // mcm_photolysis() puts them together.
  double l, m, n;
};
// The numbers have gaps and are not positions in the table. One above LARGEST_PHOTOLYSIS needs
// that constant raised, or photolysis_places() would index past its array and fail to compile.
constexpr Photolysis PHOTOLYSIS[] = {
    {1, "J_O3_O1D", 6.073e-5, 1.743, 0.474},       {2, "J_O3_O3P", 4.775e-4, 0.298, 0.08},
    {3, "J_H2O2", 1.041e-5, 0.723, 0.279},         {4, "J_NO2", 1.165e-2, 0.244, 0.267},
    {5, "J_NO3_NO", 2.485e-2, 0.168, 0.108},       {6, "J_NO3_NO2", 1.747e-1, 0.155, 0.125},
    {7, "J_HONO", 2.644e-3, 0.261, 0.288},         {8, "J_HNO3", 9.312e-7, 1.23, 0.307},
    {11, "J_HCHO_H", 4.642e-5, 0.762, 0.353},      {12, "J_HCHO_H2", 6.853e-5, 0.477, 0.323},
    {13, "J_CH3CHO", 7.344e-6, 1.202, 0.417},      {14, "J_C2H5CHO", 2.879e-5, 1.067, 0.358},
    {15, "J_C3H7CHO_HCO", 2.792e-5, 0.805, 0.338}, {16, "J_C3H7CHO_C2H4", 1.675e-5, 0.805, 0.338},
    {17, "J_IPRCHO", 7.914e-5, 0.764, 0.364},      {18, "J_MACR_HCO", 1.482e-6, 0.396, 0.298},
    {19, "J_MACR_H", 1.482e-6, 0.396, 0.298},      {20, "J_C5HPALD1", 7.600e-4, 0.396, 0.298},
    {21, "J_CH3COCH3", 7.992e-7, 1.578, 0.271},    {22, "J_MEK", 5.804e-6, 1.092, 0.377},
    {23, "J_MVK_CO", 2.4246e-6, 0.395, 0.296},     {24, "J_MVK_C2H3", 2.424e-6, 0.395, 0.296},
    {31, "J_GLYOX_H2", 6.845e-5, 0.13, 0.201},     {32, "J_GLYOX_HCHO", 1.032e-5, 0.13, 0.201},
    {33, "J_GLYOX_HCO", 3.802e-5, 0.644, 0.312},   {34, "J_MGLYOX", 1.537e-4, 0.17, 0.208},
    {35, "J_BIACET", 3.326e-4, 0.148, 0.215},      {41, "J_CH3OOH", 7.649e-6, 0.682, 0.279},
    {51, "J_CH3NO3", 1.588e-6, 1.154, 0.318},      {52, "J_C2H5NO3", 1.907e-6, 1.244, 0.335},
    {53, "J_NC3H7NO3", 2.485e-6, 1.196, 0.328},    {54, "J_IC3H7NO3", 4.095e-6, 1.111, 0.316},
    {55, "J_TC4H9NO3", 1.135e-5, 0.974, 0.309},    {56, "J_NOA", 4.365e-5, 1.089, 0.323},
};

}  // namespace

std::span<const std::string_view> quantity_names() { return NAMES; }

// Compares the whole name and does not trim blanks; define_quantity() strips them before it asks.
std::optional<std::size_t> find_quantity(std::string_view name) {
  for (std::size_t i = 0; i < QUANTITY_COUNT; ++i)
    if (detail::equal_ignoring_case(NAMES[i], name)) return i;
  return std::nullopt;
}

// The quantity is checked completely before the environment is touched, so a refused definition of
// one leaves the environment as it was. Blanks around the name are dropped first, so "M = ..."
// split at the sign still finds M.
std::string define_quantity(Environment& environment, std::string_view name, std::string_view text) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  std::string shown;
  shown.append(name);
  // Tried before the table of quantities, because a name such as J57 is not in it and would be
  // reported as unknown.
  if (const auto j = detail::photolysis_definition_number(name)) return detail::define_photolysis(environment, *j, name, text);
  const auto index = find_quantity(name);
  // A second definition would silently replace the first, whichever front
  // end gave them (the command line's --define, Python's define=).
  if (index)
    for (const QuantityDefinition& d : environment.definitions)
      if (d.index == *index) return joined({NAMES[*index], " is defined twice"});
  if (!index) {
    std::string known;
    for (const std::string_view n : NAMES) known.append(known.empty() ? "" : ", ").append(n);
    return joined({"unknown quantity '", shown, "' (known: ", known, ", and J<number>: a photolysis number)"});
  }
  detail::Sources sources;
  // These findings are local and only their count is used, so a text the lexer rejects gets the
  // general message "cannot be read" rather than the lexer's own.
  detail::Findings findings;
  const detail::SourceId id = sources.add("definition", std::string(text));
  const std::vector<detail::Token> tokens = detail::Lexer(sources, id, findings).tokens();
  std::size_t pos = 0;
  auto result = detail::read_expression(tokens, pos, true);
  std::string problem;
  // The order matters: the expression may be dereferenced only once it is known to exist, and the
  // token at pos must be the end, or trailing text would be dropped unnoticed. The loop starts at
  // the quantity's own index, so a definition cannot read itself either: O2 (1) may read M (0),
  // but not O2 or N2. J counts as reading ZENITH (4), so H2O (3) cannot be defined through it.
  if (findings.errors() > 0) problem = "cannot be read";
  else if (!result.expression) problem = result.error.message;
  else if (tokens[pos].kind != detail::Tok::end) problem = "unexpected text after the expression";
  else
    for (std::size_t q = *index; q < QUANTITY_COUNT && problem.empty(); ++q)
      if (result.expression->reads_quantity(q))
        problem = joined({"it may read only the quantities before ", NAMES[*index], ", not ", NAMES[q]});
  if (!problem.empty()) return joined({"definition of ", NAMES[*index], " = ", text, ": ", problem});
  environment.definitions.push_back({*index, std::move(*result.expression)});
  return {};
}

// Stops at the first problem. By then out already holds the new settings and any definitions made
// before the bad one, so it is to be used only when "" comes back.
std::string make_environment(const EnvironmentSettings& settings, std::span<const QuantityText> definitions,
                             Environment& out) {
  out.settings = settings;
  out.definitions.clear();
  out.photolysis.clear();
  const auto number = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v);
    return std::string(text);
  };
  // The range tests are written as !(inside) so that a NaN, which fails every comparison, is
  // refused as well. Pressure has no upper bound and so needs the separate test for infinity.
  if (!(settings.pressure > 0) || !std::isfinite(settings.pressure))
    return joined({"pressure must be positive and finite (hPa), found ", number(settings.pressure)});
  if (!(settings.relative_humidity >= 0 && settings.relative_humidity <= 100))
    return joined({"relative humidity must be between 0 and 100 (percent), found ", number(settings.relative_humidity)});
  if (!(settings.latitude >= -90 && settings.latitude <= 90))
    return joined({"latitude must be between -90 and 90 (degrees), found ", number(settings.latitude)});
  if (!(settings.longitude >= -180 && settings.longitude <= 180))
    return joined({"longitude must be between -180 and 180 (degrees), found ", number(settings.longitude)});
  // The years the sun's formula is stated for (about 0.01 degree); beyond
  // them a run gives its own ZENITH by --define.
  if (!(settings.date >= *date_days("1950-01-01") && settings.date <= *date_days("2050-12-31")))
    return "the date must be from 1950-01-01 to 2050-12-31, the years of the sun's formula (or --define ZENITH=...)";
  // The order of the texts does not affect the values, since environment_values() evaluates by
  // index; it only decides which problem is reported first.
  for (const QuantityText& d : definitions)
    if (std::string e = define_quantity(out, d.name, d.expression); !e.empty()) return e;
  return {};
}

// Asking each definition by itself is enough: if one changes through another definition, that
// other one reads TIME itself and already gives true.
bool Environment::time_dependent_definitions() const {
  for (const QuantityDefinition& d : definitions)
    if (d.expression.depends_on_time()) return true;
  for (const PhotolysisDefinition& d : photolysis)
    if (d.expression.depends_on_time()) return true;
  return false;
}

// One ascending pass suffices, because a definition reads only lower indices, whose bits are final
// by then. If M is defined by an expression of SUN, its bit is set, and every later quantity left
// to its built-in formula, except ZENITH, follows.
std::bitset<QUANTITY_COUNT> Environment::quantities_of_time() const {
  std::bitset<QUANTITY_COUNT> changing;
  for (std::size_t i = 0; i < QUANTITY_COUNT; ++i) {
    // ZENITH changes with time whatever it is: whatever reads it is of time.
    if (i == Q_ZENITH) continue;
    const QuantityDefinition* given = nullptr;
    // No break: the last match is kept, the same choice environment_values() makes. The two must
    // agree, or a quantity could be judged by an expression that is not the one evaluated.
    for (const QuantityDefinition& d : definitions)
      if (d.index == i) given = &d;
    if (given) {
      bool reads_changing = false;
      for (std::size_t p = 0; p < i && !reads_changing; ++p) reads_changing = changing[p] && given->expression.reads_quantity(p);
      changing[i] = given->expression.depends_on_time() || reads_changing;
    } else {
      // Errs towards changing: a built-in quantity is marked if any air quantity before it
      // changes, whether or not its formula reads that one. With only O2 defined by TIME, N2 is
      // marked though it reads just M, and so is the constant KDEC. The bound air < i leaves a
      // built-in M unmarked.
      for (std::size_t air = Q_M; air <= Q_H2O && air < i; ++air) changing[i] = changing[i] || changing[air];
    }
  }
  return changing;
}

void environment_values(const RateContext& context, const Environment& environment, double* out) {
  RateContext inner = context;
  // Definitions read through inner and built-in formulas through in, and both point at out, so
  // each sees the values written earlier in this same loop, replaced ones included. Evaluating out
  // of index order would read what the array held before.
  inner.quantities = out;
  const In in{context.temperature, context.time, out, environment.settings};
  for (std::size_t i = 0; i < QUANTITY_COUNT; ++i) {
    const QuantityDefinition* given = nullptr;
    for (const QuantityDefinition& d : environment.definitions)
      if (d.index == i) given = &d;
    // A definition reads the quantities before it only (the reader sees to that).
    out[i] = given ? given->expression.evaluate(inner) : ENTRIES[i].formula(in);
  }
  // Last, because a photolysis definition may read any of the quantities, and all of them must be
  // filled by then.
  detail::photolysis_values(context, environment, out);
}

// Works in degrees for l, eps's formula and the longitude, and in hours for gmst; DEG turns each
// into radians before a sine or cosine takes it. For the default date at 00:00 UT, n is 78.5, l is
// 357.83 and lambda comes to about 359.69 degrees, which puts the declination near -0.12 degrees,
// as expected around the equinox.
double solar_zenith(double latitude, double longitude, double date, double seconds) {
  constexpr double DEG = PI / 180.0;
  const double n = date + seconds / 86400.0;
  // fmod keeps the sign of its argument, so dates well before 2000 give negative angles. That does
  // no harm, as l, g and gmst end up only in periodic functions.
  const double l = std::fmod(280.460 + 0.9856474 * n, 360.0);
  const double g = std::fmod(357.528 + 0.9856003 * n, 360.0) * DEG;
  const double lambda = (l + 1.915 * std::sin(g) + 0.020 * std::sin(2.0 * g)) * DEG;
  const double eps = (23.439 - 0.0000004 * n) * DEG;
  // atan2 rather than atan of the quotient, so that alpha falls in the same quadrant as lambda;
  // otherwise the hour angle would be off by half a turn for part of the year.
  const double alpha = std::atan2(std::cos(eps) * std::sin(lambda), std::cos(lambda));
  const double d = std::asin(std::sin(eps) * std::sin(lambda));
  const double gmst = std::fmod(18.697374558 + 24.06570982441908 * n, 24.0);
  // Sidereal time is in hours, 15 degrees each, while alpha is already in radians, so only the
  // first part is scaled by DEG.
  const double h = (15.0 * gmst + longitude) * DEG - alpha;
  const double lat = latitude * DEG;
  double c = std::sin(lat) * std::sin(d) + std::cos(lat) * std::cos(d) * std::cos(h);
  // Rounding can carry the sum just past 1 or -1 when the sun is overhead or directly below, and
  // acos would then give NaN. A NaN in the inputs passes both tests and is returned as NaN.
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  return std::acos(c);
}

std::optional<double> date_days(std::string_view text) {
  // YYYY-MM-DD, digits only.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  long v[3] = {0, 0, 0};
  const std::size_t at[3] = {0, 5, 8}, len[3] = {4, 2, 2};
  for (int f = 0; f < 3; ++f)
    for (std::size_t i = at[f]; i < at[f] + len[f]; ++i) {
      // Every place outside the two hyphens must be a digit, so signs and blanks are refused and v
      // cannot be negative.
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      v[f] = v[f] * 10 + (text[i] - '0');
    }
  const long y = v[0], m = v[1], d = v[2];
  // 2000 is a leap year and 1900 is not, although both are divisible by 4 and by 100.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  const int month_days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested first, so that month_days is never indexed outside its twelve entries.
  if (m < 1 || m > 12 || d < 1 || d > month_days[m - 1]) return std::nullopt;
  // The Julian day number of the civil date (noon), then 00:00 UT.
  const long a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
  // The year is counted from March (mm = 0), which puts the leap day at its end; (153 * mm + 2) /
  // 5 is then the days before the month: 0, 31, 61 and so on. For 2000-01-01, yy is 6799 and mm is
  // 10, and the sum is 2451545.
  const long jdn = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  // The day number belongs to noon, so half a day is taken off to reach 00:00. 2000-01-01 gives
  // -0.5, and 2000-03-20, 79 days later, gives the default 78.5.
  return static_cast<double>(jdn) - 0.5 - 2451545.0;
}

namespace {

// PHOTOLYSIS's place of each number up to the largest, -1 where the MCM
// has none: a photolysis rate is evaluated at every time of a run, and a
// search of the table took as long as its formula.
constexpr int LARGEST_PHOTOLYSIS = 56;
// The fill with -1 must come first: a gap left at 0 would pass for the first entry of the table.
constexpr std::array<int, LARGEST_PHOTOLYSIS + 1> photolysis_places() {
  std::array<int, LARGEST_PHOTOLYSIS + 1> place{};
  for (int& p : place) p = -1;
  for (std::size_t i = 0; i < std::size(PHOTOLYSIS); ++i) place[static_cast<std::size_t>(PHOTOLYSIS[i].number)] = static_cast<int>(i);
  return place;
}
constexpr auto PHOTOLYSIS_PLACE = photolysis_places();

}  // namespace

// The number is checked before the angle, so one the MCM does not have gives NaN at night too, not
// 0. Numbers in the gaps, such as 0 or 9, pass the range test and are caught by the place -1.
double mcm_photolysis(double number, double zenith) {
  // Not a whole number in range (NaN too): none.
  if (!(number >= 0 && number <= LARGEST_PHOTOLYSIS) || number != std::floor(number)) return std::nan("");
  const int place = PHOTOLYSIS_PLACE[static_cast<std::size_t>(number)];
  if (place < 0) return std::nan("");
  const Photolysis& p = PHOTOLYSIS[place];
  if (std::isnan(zenith)) return zenith;  // no angle is no night: the run must not take it for one
  // Past 90 degrees the cosine is negative and pow with a fractional exponent would give NaN, so
  // night is answered before the formula.
  if (!(std::fabs(zenith) < PI / 2)) return 0.0;
  const double c = std::cos(zenith);
  // For J_NO2 with the sun overhead, c is 1 and the result is 1.165e-2 * exp(-0.267), about
  // 8.9e-3. Near the horizon -n / c grows without bound, so the value falls smoothly towards the 0
  // of night.
  return p.l * std::pow(c, p.m) * std::exp(-p.n / c);
}

// Knows only the names in the table, in any case: j_no2 gives 4. A number a run defines itself has
// no name here.
std::optional<double> photolysis_number(std::string_view name) {
  for (const Photolysis& p : PHOTOLYSIS)
    if (detail::equal_ignoring_case(p.name, name)) return p.number;
  return std::nullopt;
}

}  // namespace mech
