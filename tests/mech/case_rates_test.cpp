// A case's coefficients and reaction rates at given times and states:
// each rate worked out by hand from its coefficient, fixed reactants and
// orders; the rates times the net changes sum to the derivative the solver
// integrates; coefficients of time follow it, given ones stay constant.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mech/case_rates.hpp"
#include "mech/parse.hpp"

namespace {

// A second-order loss of NO2 (2 NO2, kept as two factors), a fixed third
// body and oxygen, a fractional product and a photolysis that follows SUN.
constexpr const char* CYCLE = R"(#DEFFIX
M = IGNORE ; O2 = IGNORE ;
#DEFVAR
NO2 = IGNORE ; NO = IGNORE ; O = IGNORE ; O3 = IGNORE ; HO2 = IGNORE ;
#EQUATIONS
<R1> NO2 + hv = NO + O : 8.0D-3*SUN ;
<R2> O + O2 + M = O3 : 6.0D-34 ;
<R3> O3 + NO = NO2 + O2 : ARR2(3.0D-12, 1500.0, TEMP) ;
<R4> 2 NO2 = NO + 0.5 HO2 + NO2 : 1.0D-15 ;
#INITVALUES
M = 2.46e19 ; O2 = 5.17e18 ;
)";

struct Cycle {
  mech::ParseResult parsed = mech::parse(CYCLE, "cycle.eqn");
  mech::Compiled compiled{*parsed.mechanism};
  mech::Environment environment;
};

TEST(CaseRates, RatesAreTheCoefficientsTimesTheReactantsAndSumToTheDerivative) {
  Cycle c;
  ASSERT_TRUE(c.parsed.mechanism);
  const double T = 290;
  mech::CaseRates rates(c.compiled, T, {}, {2.46e19, 5.17e18}, c.environment);
  ASSERT_EQ(rates.problem(), "");
  const std::vector<double> y = {2e11, 3e10, 1e4, 1e12, 5e8};  // NO2 NO O O3 HO2
  const double noon = 12 * 3600.0;
  std::vector<double> k(4), rate(4), dydt(5);
  ASSERT_TRUE(rates.coefficients(noon, y, k));
  const double k3 = 3.0e-12 * std::exp(-1500.0 / T);
  EXPECT_DOUBLE_EQ(k[0], 8.0e-3);  // SUN is 1 at noon
  EXPECT_EQ(k[1], 6.0e-34);        // without the fixed reactants
  EXPECT_NEAR(k[2], k3, 1e-15 * k3);
  ASSERT_TRUE(rates.rates(noon, y, rate));
  EXPECT_DOUBLE_EQ(rate[0], 8.0e-3 * 2e11);
  EXPECT_DOUBLE_EQ(rate[1], 6.0e-34 * 5.17e18 * 2.46e19 * 1e4);
  EXPECT_NEAR(rate[2], k3 * 1e12 * 3e10, 1e-14 * rate[2]);
  EXPECT_DOUBLE_EQ(rate[3], 1.0e-15 * 2e11 * 2e11);
  ASSERT_TRUE(rates.derivative(noon, y, dydt));
  // Net changes by hand: NO2 -1, 0, +1, -1 (2 used, 1 made); NO +1, 0,
  // -1, +1; O +1, -1; O3 +1, -1; HO2 0.5 from R4.
  const double expected[5] = {-rate[0] + rate[2] - rate[3], rate[0] - rate[2] + rate[3], rate[0] - rate[1],
                              rate[1] - rate[2], 0.5 * rate[3]};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(dydt[i], expected[i], 1e-14 * (std::abs(rate[0]) + std::abs(rate[2]))) << i;
  // At midnight the sun is down; a rate given a value stays at it.
  ASSERT_TRUE(rates.coefficients(0.0, y, k));
  EXPECT_EQ(k[0], 0.0);
  const std::vector<mech::RateOverride> given = {{"R1", 1e-3}};
  mech::CaseRates fixed_j(c.compiled, T, given, {2.46e19, 5.17e18}, c.environment);
  ASSERT_TRUE(fixed_j.coefficients(0.0, y, k));
  EXPECT_EQ(k[0], 1e-3);
}

TEST(CaseRates, AnUnknownTagOrABadTemperatureIsTheProblem) {
  Cycle c;
  const std::vector<mech::RateOverride> unknown = {{"R9", 1.0}};
  EXPECT_NE(mech::CaseRates(c.compiled, 290, unknown, {1, 1}, c.environment).problem().find("R9"), std::string::npos);
  EXPECT_NE(mech::CaseRates(c.compiled, -1, {}, {1, 1}, c.environment).problem(), "");
}

}  // namespace
