#include "mech/rate_laws.hpp"

#include "mech/environment.hpp"
#include "name_case.hpp"
#include "photolysis_numbers.hpp"

#include <cmath>
#include <utility>

namespace mech {

namespace {

// ---- the formulas, as plain functions --------------------------------------
// KPP's laws are written as KPP's library writes them, operation for
// operation, so that a value agrees with its double-precision build to the
// last bit the libm allows. A law that reads TEMP or CFACTOR takes the
// context first.

using Context = const RateContext&;

double exponential(double x) { return std::exp(x); }
double natural_log(double x) { return std::log(x); }
double common_log(double x) { return std::log10(x); }
double square_root(double x) { return std::sqrt(x); }
double arrhenius2(double a, double b, double t) { return a * std::exp(-b / t); }
// KPP 2's library had a two-argument ARR2 whose B0 enters with the opposite
// sign (its CBM-IV model writes it so): A0 * EXP(+B0 / TEMP).
double arrhenius2_kpp2(Context c, double a0, double b0) { return a0 * std::exp(b0 / c.temperature); }

double arr_abc(Context c, double a0, double b0, double c0) {
  return a0 * std::exp(-b0 / c.temperature) * std::pow(c.temperature / 300.0, c0);
}
double arr_ab(Context c, double a0, double b0) { return a0 * std::exp(-b0 / c.temperature); }
double arr_ac(Context c, double a0, double c0) { return a0 * std::pow(c.temperature / 300.0, c0); }

// The SAPRC forms take air as 1e6 * CFACTOR (CFACTOR converts ppm to
// molecules cm-3).
double ep2(Context c, double a0, double c0, double a2, double c2, double a3, double c3) {
  const double t = c.temperature;
  const double k0 = a0 * std::exp(-c0 / t);
  const double k2 = a2 * std::exp(-c2 / t);
  const double k3 = a3 * std::exp(-c3 / t) * c.cfactor * 1.0e6;
  return k0 + k3 / (1.0 + k3 / k2);
}
double ep3(Context c, double a1, double c1, double a2, double c2) {
  const double k1 = a1 * std::exp(-c1 / c.temperature);
  const double k2 = a2 * std::exp(-c2 / c.temperature);
  return k1 + k2 * (1.0e6 * c.cfactor);
}
double fall(Context c, double a0, double b0, double c0, double a1, double b1, double c1, double cf) {
  const double t = c.temperature;
  const double k0 = a0 * std::exp(-b0 / t) * std::pow(t / 300.0, c0) * c.cfactor * 1.0e6;
  const double kinf = a1 * std::exp(-b1 / t) * std::pow(t / 300.0, c1);
  const double ratio = k0 / kinf;
  const double lg = std::log10(ratio);
  return (k0 / (1.0 + ratio)) * std::pow(cf, 1.0 / (1.0 + lg * lg));
}

// Termolecular falloff with broadening fc; the two differ only in the
// width of the broadening curve.
struct Falloff {
  double k0, ratio;
};
Falloff falloff(Context c, double cair, double k0_300, double n, double kinf_300, double m) {
  const double zt = 300.0 / c.temperature;
  const double k0 = k0_300 * std::pow(zt, n) * cair;
  const double kinf = kinf_300 * std::pow(zt, m);
  return {k0, k0 / kinf};
}
double k3rd_jpl(Context c, double cair, double k0_300, double n, double kinf_300, double m, double fc) {
  const Falloff f = falloff(c, cair, k0_300, n, kinf_300, m);
  const double lg = std::log10(f.ratio);
  return f.k0 / (1.0 + f.ratio) * std::pow(fc, 1.0 / (1.0 + lg * lg));
}
double k3rd_iupac(Context c, double cair, double k0_300, double n, double kinf_300, double m, double fc) {
  const Falloff f = falloff(c, cair, k0_300, n, kinf_300, m);
  const double nu = 0.75 - 1.27 * std::log10(fc);
  const double x = std::log10(f.ratio) / nu;
  return f.k0 / (1.0 + f.ratio) * std::pow(fc, 1.0 / (1.0 + x * x));
}

// Elementary functions for expressions of time and angle.
double pi() { return 3.14159265358979323846; }
double minimum(double a, double b) { return a < b ? a : b; }
double maximum(double a, double b) { return a > b ? a : b; }
double absolute(double x) { return std::fabs(x); }
double cosine(double x) { return std::cos(x); }
double sine(double x) { return std::sin(x); }
double arc_cosine(double x) { return std::acos(x); }
// Fortran's FLOOR and MOD (the remainder with the sign of A, as fmod):
// with them a rate can hold a value over each interval of TIME.
double floor_of(double x) { return std::floor(x); }
double remainder_of(double a, double p) { return std::fmod(a, p); }

// The photolysis frequency the run gives the number, else the MCM's at the
// context's zenith angle.
double photolysis(Context c, double number) {
  if (const auto given = detail::defined_photolysis(c.quantities, number)) return *given;
  return mcm_photolysis(number, c.quantities[Q_ZENITH]);
}

// ---- the table's entries ---------------------------------------------------

template <class... Args>
constexpr std::size_t arity_of(double (*)(Args...)) {
  return sizeof...(Args);
}
template <class... Args>
constexpr std::size_t arity_of(double (*)(Context, Args...)) {
  return sizeof...(Args);
}
template <class... Args>
constexpr bool reads_context(double (*)(Args...)) {
  return false;
}
template <class... Args>
constexpr bool reads_context(double (*)(Context, Args...)) {
  return true;
}

// Calls F with arguments[0], arguments[1], ... as its parameters, the
// context first when it reads it.
template <auto F, std::size_t... I>
double call_with(const double* arguments, Context context, std::index_sequence<I...>) {
  if constexpr (reads_context(F))
    return F(context, arguments[I]...);
  else
    return F(arguments[I]...);
}
template <auto F>
double call(const double* arguments, Context context) {
  return call_with<F>(arguments, context, std::make_index_sequence<arity_of(F)>());
}

// One entry: the parameter names must match the formula's in number.
template <auto F, std::size_t N>
constexpr RateLaw law(std::string_view name, const std::string_view (&parameters)[N], std::string_view doc) {
  static_assert(N == arity_of(F), "one parameter name for each argument of the formula");
  static_assert(N <= RateLaw::MAX_ARITY);
  RateLaw entry{name, N, {}, &call<F>, reads_context(F), doc, false};
  for (std::size_t i = 0; i < N; ++i) entry.parameters[i] = parameters[i];
  return entry;
}

template <auto F>
constexpr RateLaw constant_law(std::string_view name, std::string_view doc) {
  static_assert(arity_of(F) == 0);
  return RateLaw{name, 0, {}, &call<F>, false, doc, false};
}
constexpr RateLaw zenith_law(RateLaw entry) {
  entry.reads_zenith = true;
  entry.reads_temperature = false;  // it reads the context for the zenith only
  return entry;
}

constexpr RateLaw LAWS[] = {
    law<exponential>("EXP", {"x"}, "e to the power x"),
    law<natural_log>("LOG", {"x"}, "the natural logarithm of x"),
    law<common_log>("LOG10", {"x"}, "the base-10 logarithm of x"),
    law<square_root>("SQRT", {"x"}, "the square root of x"),
    law<arrhenius2>("ARR2", {"A", "B", "TEMP"}, "Arrhenius: A * EXP(-B / TEMP)"),
    law<arrhenius2_kpp2>("ARR2", {"A0", "B0"}, "KPP 2's two-argument form: A0 * EXP(+B0 / TEMP)"),
    law<arr_abc>("ARR", {"A0", "B0", "C0"}, "Arrhenius: A0 * EXP(-B0 / TEMP) * (TEMP / 300)**C0"),
    law<arr_abc>("ARR_ABC", {"A0", "B0", "C0"}, "Arrhenius: A0 * EXP(-B0 / TEMP) * (TEMP / 300)**C0"),
    law<arr_ab>("ARR_AB", {"A0", "B0"}, "Arrhenius: A0 * EXP(-B0 / TEMP)"),
    law<arr_ac>("ARR_AC", {"A0", "C0"}, "A0 * (TEMP / 300)**C0"),
    law<ep2>("EP2", {"A0", "C0", "A2", "C2", "A3", "C3"},
             "SAPRC: k0 + k3 / (1 + k3 / k2), each Ai * EXP(-Ci / TEMP), k3 times air (1e6 * CFACTOR)"),
    law<ep3>("EP3", {"A1", "C1", "A2", "C2"},
             "SAPRC: A1 * EXP(-C1 / TEMP) + A2 * EXP(-C2 / TEMP) * air (1e6 * CFACTOR)"),
    law<fall>("FALL", {"A0", "B0", "C0", "A1", "B1", "C1", "CF"},
              "SAPRC falloff: k0 / (1 + k0 / kinf) * CF**(1 / (1 + LOG10(k0 / kinf)**2)), k0 times air"),
    law<k3rd_jpl>("K3RD_JPL", {"CAIR", "K0_300", "N", "KINF_300", "M", "FC"},
                  "JPL falloff: k0 / (1 + k0 / kinf) * FC**(1 / (1 + LOG10(k0 / kinf)**2))"),
    law<k3rd_iupac>("K3RD_IUPAC", {"CAIR", "K0_300", "N", "KINF_300", "M", "FC"},
                    "IUPAC falloff: the JPL form with LOG10(k0 / kinf) / (0.75 - 1.27 * LOG10(FC))"),
    constant_law<pi>("PI", "the number pi (written without parentheses)"),
    law<minimum>("MIN", {"A", "B"}, "the smaller of A and B"),
    law<maximum>("MAX", {"A", "B"}, "the larger of A and B"),
    law<absolute>("ABS", {"x"}, "the absolute value of x"),
    law<cosine>("COS", {"x"}, "the cosine of x (radians)"),
    law<sine>("SIN", {"x"}, "the sine of x (radians)"),
    law<arc_cosine>("ACOS", {"x"}, "the arc cosine of x, in radians"),
    law<floor_of>("FLOOR", {"x"}, "the largest whole number not above x"),
    law<remainder_of>("MOD", {"A", "P"}, "A - P * (A / P truncated to a whole number), with the sign of A"),
    zenith_law(law<photolysis>("J", {"N"},
                               "MCM photolysis number N (or KPP's J_O3_O1D ... J_NOA): l cos(ZENITH)^m exp(-n / cos(ZENITH)), 0 when the sun is down")),
};

}  // namespace

std::span<const RateLaw> rate_laws() { return LAWS; }

std::optional<std::size_t> find_rate_law(std::string_view name) {
  for (std::size_t i = 0; i < std::size(LAWS); ++i)
    if (detail::equal_ignoring_case(LAWS[i].name, name)) return i;
  return std::nullopt;
}

std::optional<std::size_t> find_rate_law(std::string_view name, std::size_t arity) {
  for (std::size_t i = 0; i < std::size(LAWS); ++i)
    if (LAWS[i].arity == arity && detail::equal_ignoring_case(LAWS[i].name, name)) return i;
  return std::nullopt;
}

std::vector<std::size_t> rate_law_forms(std::string_view name) {
  std::vector<std::size_t> forms;
  for (std::size_t i = 0; i < std::size(LAWS); ++i)
    if (detail::equal_ignoring_case(LAWS[i].name, name)) forms.push_back(i);
  return forms;
}

std::string signature(const RateLaw& law) {
  std::string s(law.name);
  s += '(';
  for (std::size_t i = 0; i < law.arity; ++i) {
    if (i > 0) s += ", ";
    s += law.parameters[i];
  }
  s += ')';
  return s;
}

std::string rate_law_names() {
  std::string s;
  for (std::size_t i = 0; i < std::size(LAWS); ++i) {
    if (*find_rate_law(LAWS[i].name) != i) continue;  // a second form of a name said once
    if (!s.empty()) s += ", ";
    s += LAWS[i].name;
  }
  return s;
}

namespace {
constexpr double SUNRISE = 4.5, SUNSET = 19.5;  // local hours
}  // namespace

double sun_factor(double seconds) {
  constexpr double PI = 3.14159265358979;         // as KPP's library has it
  const double hour = seconds / 3600.0;
  // Whole days removed as KPP does, by integer division of the truncated hour.
  // (In double: exact for any hour a run reaches, and defined for every one.)
  const double local = hour - std::trunc(std::trunc(hour) / 24.0) * 24.0;
  if (!(local >= SUNRISE && local <= SUNSET)) return 0.0;
  double x = (2.0 * local - SUNRISE - SUNSET) / (SUNSET - SUNRISE);
  x = x > 0 ? x * x : -x * x;
  return (1.0 + std::cos(PI * x)) / 2.0;
}

void sun_kinks(double from, double to, std::vector<double>& times) {
  times.clear();
  if (!(from < to) || !std::isfinite(from) || !std::isfinite(to)) return;
  for (double day = std::floor(from / 86400.0); day * 86400.0 <= to; day += 1.0)
    for (const double hour : {SUNRISE, SUNSET}) {
      const double t = day * 86400.0 + hour * 3600.0;
      if (t > from && t < to) times.push_back(t);
    }
}

}  // namespace mech
