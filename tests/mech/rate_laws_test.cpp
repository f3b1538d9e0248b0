// The table of rate laws as the reader and the evaluator use it: every law
// against its closed form and a value worked out by hand from its formula,
// called by name in any case with its arguments in order, TEMP and CFACTOR
// read from the file where the law reads them, and refused with its
// signature when the count is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mech/compiled.hpp"
#include "mech/parse.hpp"
#include "mech/rate_laws.hpp"

namespace {

// The laws written out again, independently of the table.
const std::map<std::string, std::function<double(const std::vector<double>&)>> CLOSED_FORMS = {
    {"EXP", [](const std::vector<double>& x) { return std::exp(x[0]); }},
    {"LOG", [](const std::vector<double>& x) { return std::log(x[0]); }},
    {"LOG10", [](const std::vector<double>& x) { return std::log10(x[0]); }},
    {"SQRT", [](const std::vector<double>& x) { return std::sqrt(x[0]); }},
    {"ARR2", [](const std::vector<double>& x) { return x[0] * std::exp(-x[1] / x[2]); }},
    {"PI", [](const std::vector<double>&) { return 3.14159265358979323846; }},
    {"MIN", [](const std::vector<double>& x) { return x[0] < x[1] ? x[0] : x[1]; }},
    {"MAX", [](const std::vector<double>& x) { return x[0] < x[1] ? x[1] : x[0]; }},
    {"ABS", [](const std::vector<double>& x) { return x[0] < 0 ? -x[0] : x[0]; }},
    {"COS", [](const std::vector<double>& x) { return std::cos(x[0]); }},
    {"SIN", [](const std::vector<double>& x) { return std::sin(x[0]); }},
    {"ACOS", [](const std::vector<double>& x) { return std::acos(x[0]); }},
    {"FLOOR", [](const std::vector<double>& x) { return std::floor(x[0]); }},
    {"MOD", [](const std::vector<double>& x) { return x[0] - x[1] * std::trunc(x[0] / x[1]); }},
};

// Distinct arguments, so that a swap shows: 1.5, 2.75, 4, 5.25, ...
std::vector<double> arguments(std::size_t n) {
  std::vector<double> x;
  for (std::size_t i = 0; i < n; ++i) x.push_back(1.5 + 1.25 * static_cast<double>(i));
  return x;
}

std::string call_text(std::string_view name, const std::vector<double>& x) {
  std::string text(name);
  text += '(';
  for (std::size_t i = 0; i < x.size(); ++i) text += (i ? ", " : "") + std::to_string(x[i]);
  return text + ")";
}

// Every law at a temperature (and CFACTOR), against its value worked out
// from the formula at 40 digits (KPP's library as the formula; SAPRC's
// CFACTOR of 2.4476e13 molecules cm-3 per ppm).
struct Worked {
  const char* law;
  const char* call;
  double temp, cfactor;
  double value;
};
constexpr double SAPRC = 2.4476e13;
constexpr Worked WORKED[] = {
    {"EXP", "EXP(1.5)", 298, 1, 4.4816890703380648226},
    {"LOG", "LOG(2.75)", 298, 1, 1.0116009116784799252},
    {"LOG10", "LOG10(4)", 298, 1, 0.60205999132796239043},
    {"SQRT", "SQRT(5.25)", 298, 1, 2.2912878474779200033},
    {"ARR2", "ARR2(1.5, 2.75, 4)", 298, 1, 0.75424736695641143953},
    // KPP 2's two-argument form, B0 with the opposite sign.
    {"ARR2", "ARR2(1.5e-12, 500)", 298, 1, 8.0310674919653688658e-12},
    {"ARR", "ARR(1.8e-12, -220, 1.5)", 250, 1, 3.3012603827182208074e-12},
    {"ARR_ABC", "ARR_abc(1.8e-12, -220, 1.5)", 250, 1, 3.3012603827182208074e-12},
    {"ARR_AB", "ARR_ab(1.8e-11, -110)", 298, 1, 2.6036496744659625307e-11},
    {"ARR_AC", "ARR_ac(3.0e-31, -3.3)", 298, 1, 3.0669572599157291988e-31},
    {"EP2", "EP2(2.4e-14, -460, 2.7e-17, -2199, 6.5e-34, -1335)", 298, SAPRC, 1.5432510852888331401e-13},
    {"EP3", "EP3(2.2e-13, -600, 1.9e-33, -980)", 298, SAPRC, 2.8941126167559411677e-12},
    {"FALL", "FALL(9.00e-32, 0.0, -2.0, 2.2e-11, 0.0, 0.0, 0.60)", 298, SAPRC, 1.5674150683089760892e-12},
    {"K3RD_JPL", "k3rd_jpl(2.5e19, 2.0e-30, 3.0, 2.5e-11, 0, 0.6)", 250, 1, 1.3049714372598613101e-11},
    {"K3RD_IUPAC", "k3rd_iupac(2.5e19, 2.0e-30, 3.0, 2.5e-11, 0, 0.6)", 250, 1, 1.2978535445903516015e-11},
    {"PI", "PI", 298, 1, 3.1415926535897932385},
    {"MIN", "MIN(2.5, 1.25)", 298, 1, 1.25},
    {"MAX", "MAX(2.5, 1.25)", 298, 1, 2.5},
    {"ABS", "ABS(-0.75)", 298, 1, 0.75},
    {"COS", "COS(0.5)", 298, 1, 0.87758256189037271612},
    {"SIN", "SIN(0.5)", 298, 1, 0.47942553860420300027},
    {"ACOS", "ACOS(0.5)", 298, 1, 1.0471975511965977462},
    {"FLOOR", "FLOOR(-1.5) + 3", 298, 1, 1},
    {"MOD", "MOD(7.5, -2)", 298, 1, 1.5},  // the sign of A, as Fortran's
    // At TIME 0 the default place (longitude 0) is at midnight: no sun.
    {"J", "J(J_NO2)", 298, 1, 0},
};

mech::ParseResult read_rate(const std::string& rate) { return mech::parse("#EQUATIONS\nA = B : " + rate + " ;\n", "m.eqn"); }

std::string lower(std::string_view s) {
  std::string l(s);
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l;
}

// The form of `name` the parsed rate calls (a name may have several).
std::size_t called_form(const mech::RateExpression& rate, const std::string& name) {
  for (const std::size_t i : mech::rate_law_forms(name))
    if (rate.calls(i)) return i;
  return mech::rate_laws().size();
}

TEST(RateLaws, EveryLawMatchesItsWorkedValueAtTheFilesTemperatureAndCfactor) {
  std::set<std::string> worked;
  for (const Worked& w : WORKED) {
    std::string text = "#EQUATIONS\nA = B : ";
    text.append(w.call).append(" ;\n#INITVALUES\nTEMP = ").append(std::to_string(w.temp));
    text.append(" ;\nCFACTOR = ").append(std::to_string(w.cfactor)).append(" ;\n");
    const auto result = mech::parse(text, "m.eqn");
    ASSERT_TRUE(result.ok()) << w.call;
    const mech::Compiled compiled(*result.mechanism);
    std::vector<double> k(1);
    ASSERT_EQ(compiled.rate_coefficients(w.temp, {}, k), "") << w.call;
    EXPECT_NEAR(k[0], w.value, 4e-15 * std::fabs(w.value)) << w.call;
    const std::size_t law = called_form(result.mechanism->reactions()[0].rate, w.law);
    ASSERT_LT(law, mech::rate_laws().size()) << w.call;
    worked.insert(mech::signature(mech::rate_laws()[law]));
    // A law that reads TEMP without taking it follows the temperature.
    const bool reads = mech::rate_laws()[law].reads_temperature;
    EXPECT_EQ(result.mechanism->reactions()[0].rate.depends_on_temperature(), reads) << w.call;
    if (reads) {
      EXPECT_NE(result.mechanism->reactions()[0].rate.evaluate(w.temp + 10), k[0]) << w.call;
    }
  }
  for (const mech::RateLaw& law : mech::rate_laws())
    EXPECT_TRUE(worked.count(mech::signature(law))) << mech::signature(law) << " has no worked value";
}

TEST(RateLaws, EveryLawIsItsClosedFormCalledByNameInAnyCase) {
  for (const mech::RateLaw& law : mech::rate_laws()) {
    const std::string name(law.name);
    // Laws that read TEMP or the zenith angle are checked against worked
    // values above and in environment_test.cpp.
    if (law.reads_temperature || law.reads_zenith) continue;
    ASSERT_TRUE(CLOSED_FORMS.count(name)) << name << " has no closed form to check it against";
    auto x = arguments(law.arity);
    if (name == "ACOS") x[0] = 0.5;  // inside [-1, 1]
    const double expected = CLOSED_FORMS.at(name)(x);
    EXPECT_EQ(law.formula(x.data(), mech::RateContext{300.0}), expected) << name;
    for (const std::string& written : {name, lower(name)}) {
      const auto result = read_rate(call_text(written, x));
      ASSERT_TRUE(result.ok()) << written;
      EXPECT_EQ(result.mechanism->reactions()[0].rate.evaluate(300.0), expected) << written;
      EXPECT_TRUE(result.mechanism->reactions()[0].rate.calls(*mech::find_rate_law(name, law.arity))) << written;
    }
  }
}

TEST(RateLaws, AWrongCountOrNoArgumentsNamesTheSignature) {
  for (const mech::RateLaw& law : mech::rate_laws()) {
    const std::string sig = mech::signature(law);
    // One more argument than the name's longest form: every form is said.
    std::size_t longest = 0;
    std::string forms, signatures;
    for (const std::size_t i : mech::rate_law_forms(law.name)) {
      const mech::RateLaw& f = mech::rate_laws()[i];
      longest = std::max(longest, f.arity);
      signatures += (signatures.empty() ? "" : " or ") + mech::signature(f);
      forms += (forms.empty() ? "" : " or ") + mech::signature(f) + " takes " + std::to_string(f.arity) +
               (f.arity == 1 ? " argument" : " arguments");
    }
    EXPECT_NE(forms.find(sig), std::string::npos) << sig;
    const auto more = read_rate(call_text(law.name, arguments(longest + 1)));
    ASSERT_FALSE(more.diagnostics.empty()) << sig;
    EXPECT_EQ(more.diagnostics[0].message, forms + ", found " + std::to_string(longest + 1));
    if (law.arity == 0) continue;  // PI is written bare
    const auto bare = read_rate(std::string(law.name));
    ASSERT_FALSE(bare.diagnostics.empty()) << sig;
    EXPECT_EQ(bare.diagnostics[0].message, "function '" + std::string(law.name) + "' needs its arguments: " + signatures);
  }
}

TEST(RateLaws, NamesAreUniqueUpperCaseAndDocumented) {
  std::set<std::pair<std::string, std::size_t>> names;  // a name may have forms of different counts
  for (const mech::RateLaw& law : mech::rate_laws()) {
    const std::string name(law.name);
    EXPECT_TRUE(names.insert({lower(name), law.arity}).second) << name << " twice with " << law.arity << " arguments";
    for (char c : name) EXPECT_FALSE(c >= 'a' && c <= 'z') << name;
    EXPECT_FALSE(law.doc.empty()) << name;
    for (std::size_t i = 0; i < law.arity; ++i) EXPECT_FALSE(law.parameters[i].empty()) << name;
  }
  EXPECT_EQ(mech::signature(mech::rate_laws()[*mech::find_rate_law("arr2")]), "ARR2(A, B, TEMP)");
  EXPECT_EQ(mech::signature(mech::rate_laws()[*mech::find_rate_law("arr2", 2)]), "ARR2(A0, B0)");
  EXPECT_EQ(mech::rate_law_forms("Arr2").size(), 2u);
  EXPECT_EQ(mech::rate_law_names().find("ARR2, ARR2"), std::string::npos);
  EXPECT_FALSE(mech::find_rate_law("ARR3"));
}

}  // namespace
