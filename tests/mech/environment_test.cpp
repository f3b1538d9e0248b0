// The environment's quantities and the MCM's coefficients as a rate reads
// them, each against a value worked by hand from its formula (at 30
// digits, T = 298 K, 1013.25 hPa, 50 % relative humidity); the MCM's
// photolysis at a zenith angle; the solar zenith angle against a
// published solar position; the quantities' time dependence.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mech/compiled.hpp"
#include "mech/environment.hpp"
#include "mech/parse.hpp"
#include "mech/run.hpp"

namespace {

struct WorkedQuantity {
  const char* name;
  double value;
};
constexpr WorkedQuantity AT_298[] = {
    {"M", 24627315018045131883.0},
    {"O2", 5159422496280455129.4},
    {"N2", 19231470297591443487.0},
    {"H2O", 381493608624953329.74},
    {"K14ISOM1", 0.56635909431345736656},
    {"K298CH3O2", 3.5e-13},
    {"KAPHO2", 1.3938630201457256655e-11},
    {"KAPNO", 1.9847089723493338054e-11},
    {"KCH3O2", 3.505702810756122365e-13},
    {"KDEC", 1000000.0},
    {"KMT05", 2.2843650863329759503e-13},
    {"KMT06", 1.8586500017921625162},
    {"KMT18", 2.2189367935135036509e-12},
    {"KNO3AL", 2.7845220557539121299e-15},
    {"KRO2HO2", 2.2827914233023972687e-11},
    {"KRO2NO", 9.0368030259619135463e-12},
    {"KRO2NO3", 2.3e-12},
    {"KROPRIM", 9.1354679582276508362e-15},
    {"KROSEC", 9.1354679582276508362e-15},
    {"KMT11", 1.5433282034151151922e-13},
    {"KMT01", 2.2610740578048587205e-12},
    {"KMT02", 2.0917481349514408126e-12},
    {"KMT03", 1.241390493288416549e-12},
    {"KMT04", 0.044585420546581591247},
    {"KMT07", 9.7744597411461432718e-12},
    {"KMT08", 9.8917499257706056717e-12},
    {"KMT09", 7.5028372682869820757e-13},
    {"KMT10", 0.06199480429896494113},
    {"KMT12", 8.9441388110415997451e-13},
    {"KMT13", 5.8878705669825437426e-12},
    {"KMT14", 1.498453490649200064},
    {"KMT15", 7.8356939765735505841e-12},
    {"KMT16", 2.8556339078145190148e-11},
    {"KMT17", 7.5757830883221266316e-13},
    {"KFPAN", 8.9497041297084524151e-12},
    {"KBPAN", 0.0004300887750860428942},
    {"KBPPN", 0.00035534581067524675014},
};

double rate_at_298(const std::string& rate) {
  const auto result = mech::parse("#EQUATIONS\nA = B : " + rate + " ;\n#INITVALUES\nTEMP = 298 ;\n", "m.eqn");
  EXPECT_TRUE(result.ok()) << rate;
  if (!result.ok()) return std::nan("");
  const mech::Compiled compiled(*result.mechanism);
  std::vector<double> k(1);
  EXPECT_EQ(compiled.rate_coefficients(298, {}, k), "") << rate;
  return k[0];
}

TEST(Environment, EveryQuantityButTheZenithMatchesItsWorkedValue) {
  std::size_t checked = 0;
  for (const WorkedQuantity& w : AT_298) {
    EXPECT_NEAR(rate_at_298(w.name), w.value, 1e-13 * w.value) << w.name;
    // In any case, as Fortran writes them.
    std::string lower(w.name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NEAR(rate_at_298(lower), w.value, 1e-13 * w.value) << lower;
    ++checked;
  }
  // Every quantity but ZENITH has its worked value here.
  EXPECT_EQ(checked + 1, mech::QUANTITY_COUNT);
  // As a rate writes them: a coefficient times the air.
  EXPECT_NEAR(rate_at_298("KRO2NO*0.995"), 9.0368030259619135463e-12 * 0.995, 1e-25);
}

// The place and day within the ranges the sun's formula is stated for
// (latitude -90 to 90, longitude -180 to 180, 1950 to 2050); the edges
// are taken.
TEST(Environment, ThePlaceAndDayOutsideTheirRangesAreRefused) {
  struct Place {
    double latitude, longitude;
    const char* date;
    const char* refused;  // the start of the message, or "" when taken
  };
  const Place places[] = {
      {90, 180, "1950-01-01", ""},
      {-90, -180, "2050-12-31", ""},
      {91, 0, "2000-03-20", "latitude must be between -90 and 90"},
      {0, 540, "2000-03-20", "longitude must be between -180 and 180"},
      {0, -180.5, "2000-03-20", "longitude must be between -180 and 180"},
      {0, 0, "1949-12-31", "the date must be from 1950-01-01 to 2050-12-31"},
      {0, 0, "2051-01-01", "the date must be from 1950-01-01 to 2050-12-31"},
  };
  for (const Place& p : places) {
    mech::EnvironmentSettings settings;
    settings.latitude = p.latitude;
    settings.longitude = p.longitude;
    settings.date = *mech::date_days(p.date);
    mech::Environment env;
    const std::string problem = mech::make_environment(settings, {}, env);
    if (*p.refused == 0) EXPECT_EQ(problem, "") << p.date;
    else EXPECT_EQ(problem.rfind(p.refused, 0), 0u) << problem;
  }
}

TEST(Environment, TheAirFollowsPressureTemperatureAndHumidity) {
  mech::Environment env;
  env.settings.pressure = 500;
  env.settings.relative_humidity = 100;
  double q[mech::MAX_QUANTITIES];
  mech::environment_values(mech::RateContext{250.0}, env, q);
  const double m = 500.0 * 100.0 / (1.380649e-23 * 250.0) * 1e-6;
  EXPECT_NEAR(q[mech::Q_M], m, 1e-14 * m);
  EXPECT_NEAR(q[mech::Q_O2], 0.2095 * m, 1e-14 * m);
  EXPECT_NEAR(q[mech::Q_N2], 0.7809 * m, 1e-14 * m);
  // 6.112 hPa exp(17.67 (T - 273.15) / (T - 29.65)) at 250 K: 0.9376 hPa.
  const double es = 6.112 * std::exp(17.67 * -23.15 / 220.35);
  EXPECT_NEAR(q[mech::Q_H2O], es * 100.0 / (1.380649e-23 * 250.0) * 1e-6, 1e3);
}

struct WorkedJ {
  int number;
  double value;  // at zenith 0.5 rad
};
constexpr WorkedJ J_AT_HALF[] = {
    {1, 0.000028182729387536143439}, {4, 0.0083244648102902701418}, {11, 0.000028106021827242049882},
    {23, 1.6434465390387242765e-6},  {56, 0.000026204745122563707756},
};

TEST(Environment, PhotolysisIsTheMcmFormulaAndZeroWithTheSunDown) {
  for (const WorkedJ& w : J_AT_HALF) {
    EXPECT_NEAR(mech::mcm_photolysis(w.number, 0.5), w.value, 1e-14 * w.value) << w.number;
    EXPECT_EQ(mech::mcm_photolysis(w.number, std::acos(-1.0) / 2), 0.0) << w.number;
    EXPECT_EQ(mech::mcm_photolysis(w.number, 2.0), 0.0) << w.number;
    EXPECT_GT(mech::mcm_photolysis(w.number, 1.5), 0.0) << w.number;
  }
  // Numbers the MCM does not have.
  for (const double n : {0.0, 9.0, 10.0, 25.0, 57.0, 4.5, -1.0, 1e9, std::nan("")}) EXPECT_TRUE(std::isnan(mech::mcm_photolysis(n, 0.5))) << n;
  // A zenith that is not a number is no night: the frequency is not one either.
  for (const WorkedJ& w : J_AT_HALF) EXPECT_TRUE(std::isnan(mech::mcm_photolysis(w.number, std::nan("")))) << w.number;
  // KPP's names: the MCM's numbers, not KPP's indices (J_HCHO_H is KPP's 9).
  struct Name {
    const char* name;
    double number;
  };
  for (const Name& n : {Name{"J_O3_O1D", 1}, Name{"J_HNO3", 8}, Name{"J_HCHO_H", 11}, Name{"J_MVK_C2H3", 24},
                        Name{"J_GLYOX_H2", 31}, Name{"J_BIACET", 35}, Name{"J_CH3OOH", 41}, Name{"J_CH3NO3", 51},
                        Name{"J_NOA", 56}, Name{"j_no2", 4}})
    EXPECT_EQ(mech::photolysis_number(n.name), n.number) << n.name;
  EXPECT_FALSE(mech::photolysis_number("J_NOPE"));
}

TEST(Environment, TheSolarZenithMatchesAPublishedSolarPosition) {
  // The solar position algorithm report's example (NREL/TP-560-34302):
  // 2003-10-17 12:30:30 at UT - 7 h, 39.742476 N, 105.1786 W: topocentric
  // zenith 50.11162 degrees with refraction, which lifts the sun by about
  // 0.017 degree there.
  const auto date = mech::date_days("2003-10-17");
  ASSERT_TRUE(date);
  const double z = mech::solar_zenith(39.742476, -105.1786, *date, 19.5 * 3600 + 30) * 180 / std::acos(-1.0);
  EXPECT_NEAR(z, 50.11162 + 0.017, 0.02);
  // The date's days from 2000-01-01 12:00 UT.
  EXPECT_EQ(mech::date_days("2000-01-01"), -0.5);
  EXPECT_EQ(mech::date_days("2000-03-20"), 78.5);
  EXPECT_EQ(mech::date_days("2024-02-29"), 8824.5);
  for (const char* bad : {"2023-02-29", "2000-13-01", "2000-1-01", "20000101", "2000-01-32", "abcd-01-01", ""})
    EXPECT_FALSE(mech::date_days(bad)) << bad;
  // Near the equinox on the equator the noon sun is nearly overhead and
  // the midnight sun beneath: zenith about 180 degrees.
  const double noon = mech::solar_zenith(0, 0, 78.5, 12 * 3600.0) * 180 / std::acos(-1.0);
  EXPECT_LT(noon, 2.5);
  EXPECT_GT(mech::solar_zenith(0, 0, 78.5, 0) * 180 / std::acos(-1.0), 177.5);
}

TEST(Environment, ARateReadingTheZenithOrJChangesWithTime) {
  const auto result = mech::parse(
      "#EQUATIONS\nA = B : J(J_NO2) ;\nB = A : KMT01 ;\nA = C : ZENITH ;\nC = A : 1e-3 * J(4) + O2 ;\n", "m.eqn");
  ASSERT_TRUE(result.ok());
  const mech::Compiled compiled(*result.mechanism);
  const std::vector<std::uint32_t> expected{0, 2, 3};
  EXPECT_EQ(std::vector<std::uint32_t>(compiled.time_dependent().begin(), compiled.time_dependent().end()), expected);
  // At noon of the default date and place: J(4) at the zenith there.
  double q[mech::MAX_QUANTITIES];
  mech::RateContext context{298.0, 1.0, 12 * 3600.0};
  mech::environment_values(context, mech::Environment{}, q);
  context.quantities = q;
  std::vector<double> k(4);
  const std::vector<std::uint32_t> timed{0, 2};
  EXPECT_EQ(compiled.update_rates(context, timed, {}, k), -1);
  const double z = q[mech::Q_ZENITH];
  EXPECT_LT(z, 0.05);
  EXPECT_EQ(k[2], z);
  EXPECT_NEAR(k[0], 1.165e-2 * std::pow(std::cos(z), 0.244) * std::exp(-0.267 / std::cos(z)), 1e-16);
}

}  // namespace

namespace {

// A run of A -> B at the coefficient `rate` with definitions, to t_end:
// the state there.
std::vector<double> run_decay(const std::string& rate, const std::vector<mech::QuantityText>& definitions,
                              double t_end, std::vector<std::string>* errors = nullptr) {
  const auto result = mech::parse("#EQUATIONS\nA = B : " + rate + " ;\n#INITVALUES\nA = 1 ;\nTEMP = 298 ;\n", "m.eqn");
  EXPECT_TRUE(result.ok());
  const mech::Compiled compiled(*result.mechanism);
  mech::RunSettings s;
  s.times = {t_end};
  s.rtol = 1e-10;
  s.atol = 1e-14;
  s.definitions = definitions;
  const mech::RunResult out = mech::run(compiled, {}, s, {});
  if (errors) *errors = out.errors;
  return out.state;
}

TEST(EnvironmentRun, ADefinedConstantZenithGivesTheClosedFormPhotolysis) {
  // J(4) at zenith 60 degrees: 1.165e-2 * 0.5^0.244 * exp(-0.267 / 0.5).
  const double j = 1.165e-2 * std::pow(0.5, 0.244) * std::exp(-0.534);
  const auto y = run_decay("J(J_NO2)", {{"ZENITH", "60*PI/180"}}, 100.0);
  ASSERT_EQ(y.size(), 2u);
  EXPECT_NEAR(y[0], std::exp(-j * 100.0), 1e-8);
}

TEST(EnvironmentRun, AQuantityDefinedByTimeMakesItsRatesChangeWithTime) {
  // k = 1e-19 M, M = 1e19 (1 + TIME / 100): A = exp(-(t + t^2 / 200)).
  const auto y = run_decay("1e-19*M", {{"M", "1e19*(1 + TIME/100)"}}, 2.0);
  ASSERT_EQ(y.size(), 2u);
  EXPECT_NEAR(y[0], std::exp(-(2.0 + 4.0 / 200.0)), 1e-8);
  // O2 follows a defined M; a constant M of the KPP example's driver.
  const auto o2 = run_decay("1e-19*O2", {{"M", "2.5e19"}}, 1.0);
  EXPECT_NEAR(o2[0], std::exp(-0.2095 * 2.5), 1e-8);
}

TEST(EnvironmentRun, FloorAndModHoldAValueOverEachIntervalOfTime) {
  // k = 1e-21 M: with M held at 1e19 (1 + FLOOR(TIME / 10)) the decay over
  // 30 s is 0.01 (10 + 20 + 30); with M = 1e19 (1 + MOD(TIME, 10) / 10)
  // each 10 s adds 0.01 (10 + 5).
  struct Held {
    const char* m;
    double exponent;
  };
  for (const Held& h : {Held{"1e19*(1 + FLOOR(TIME/10))", 0.6}, Held{"1e19*(1 + (TIME - 10*FLOOR(TIME/10))/10)", 0.45},
                        Held{"1e19*(1 + MOD(TIME, 10)/10)", 0.45}}) {
    const auto y = run_decay("1e-21*M", {{"M", h.m}}, 30.0);
    ASSERT_EQ(y.size(), 2u) << h.m;
    EXPECT_NEAR(y[0], std::exp(-h.exponent), 1e-8) << h.m;
  }
}

TEST(EnvironmentRun, ABadDefinitionIsRefusedBeforeTheRun) {
  struct Bad {
    mech::QuantityText definition;
    const char* says;
  };
  for (const Bad& b : {Bad{{"FOO", "1"}, "unknown quantity 'FOO'"},
                       Bad{{"M", "O2"}, "may read only the quantities before M, not O2"},
                       Bad{{"M", "2*M"}, "may read only the quantities before M, not M"},
                       Bad{{"M", "1 +"}, "definition of M = 1 +"},
                       Bad{{"ZENITH", "2 3"}, "unexpected text after the expression"},
                       Bad{{"M", "J(4)"}, "not ZENITH"},
                       Bad{{"ZENITH", "acos(2)"}, "definition of ZENITH = acos(2) is nan at TIME = 0"},
                       Bad{{"M", "1/(TIME - TIME)"}, "definition of M = 1/(TIME - TIME) is inf at TIME = 0"}}) {
    std::vector<std::string> errors;
    run_decay("KMT01", {b.definition}, 1.0, &errors);
    ASSERT_EQ(errors.size(), 1u) << b.says;
    EXPECT_NE(errors[0].find(b.says), std::string::npos) << errors[0];
  }
}

// A photolysis number the MCM lacks is given by the run (J57=...), which
// may also replace one it has; not given, the run is refused before it
// starts, naming the reaction.
TEST(EnvironmentRun, APhotolysisNumberTheRunGivesIsTheOneTheRateReads) {
  struct Given {
    const char* rate;
    std::vector<mech::QuantityText> definitions;
    double k;
  };
  for (const Given& g : {Given{"J(57)", {{"J57", "1e-3"}}, 1e-3}, Given{"2*j(1300)", {{"j1300", "5e-4"}}, 1e-3},
                         Given{"J(4)", {{"J4", "2e-3"}}, 2e-3},
                         Given{"J(57)", {{"ZENITH", "0.5"}, {"J57", "0.5*J(4)"}}, 0.5 * 0.0083244648102902701418}}) {
    std::vector<std::string> errors;
    const auto y = run_decay(g.rate, g.definitions, 10.0, &errors);
    ASSERT_TRUE(errors.empty()) << g.rate << ": " << errors[0];
    ASSERT_EQ(y.size(), 2u) << g.rate;
    EXPECT_NEAR(y[0], std::exp(-g.k * 10.0), 1e-8) << g.rate;
  }
  std::vector<std::string> errors;
  run_decay("J(57)", {{"J58", "1e-3"}}, 10.0, &errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("rate coefficient of the reaction at m.eqn:2 is nan at TIME = 0", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("--define J<number>=EXPR"), std::string::npos) << errors[0];
}

TEST(EnvironmentRun, AZenithThatStopsBeingANumberEndsTheRunAtThatTime) {
  // cos(ZENITH) = 1 - TIME / 5 leaves [-1, 1] after 10 s: J(4) is then no
  // number, and the run stops there instead of taking it for night.
  const auto result = mech::parse("#EQUATIONS\nA = B : J(4) ;\n#INITVALUES\nA = 1 ;\n", "m.eqn");
  ASSERT_TRUE(result.ok());
  const mech::Compiled compiled(*result.mechanism);
  mech::RunSettings s;
  s.times = {20.0};
  s.definitions = {{"ZENITH", "acos(1 - TIME/5)"}};
  const mech::RunResult out = mech::run(compiled, {}, s, {});
  EXPECT_TRUE(out.errors.empty());
  EXPECT_FALSE(out.solver.ok());
  EXPECT_LT(out.solver.t, 10.0);
  const std::string message(out.solver.message.data());
  EXPECT_NE(message.find("is nan at TIME = 10"), std::string::npos) << message;
}

}  // namespace

namespace {

TEST(EnvironmentNames, ASpeciesNamedLikeAQuantityThatTheRatesReadIsAWarning) {
  const auto result = mech::parse(
      "#DEFVAR\nH2O = IGNORE ;\nO2 = IGNORE ;\nOH = IGNORE ;\nHO2 = IGNORE ;\n#EQUATIONS\nOH + H2O = HO2 : 1e-12*H2O ;\nHO2 = OH : 2*H2O ;\n"
      "O2 = OH : 1.0 ;\n",
      "m.eqn");
  ASSERT_TRUE(result.ok());
  std::vector<std::string> warnings;
  int line = 0;
  for (const auto& w : result.mechanism->warnings())
    if (w.message.find("environment quantity") != std::string::npos) {
      warnings.push_back(w.message);
      line = w.at.line;
    }
  // Once for H2O, where a rate first reads it; O2 is a species no rate reads as a quantity.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("H2O is both a species and an environment quantity: the rates read the quantity", 0),
            0u);
  EXPECT_EQ(line, 7);
}

}  // namespace
