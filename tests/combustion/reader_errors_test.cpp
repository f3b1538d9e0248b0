// Input the reader refuses, each at the line and column of its cause.
#include <cmath>

#include <gtest/gtest.h>

#include "combustion/chemkin/read.hpp"

namespace ck = combustion::chemkin;

namespace {

// Hydrogen and oxygen with their thermo (two species fits from GRI-Mech 3.0).
const std::string thermo = R"(THERMO
   300.000  1000.000  5000.000
H2                TPIS78H   2   00   00   00G   200.000  3500.000  1000.000    1
 3.33727920E+00-4.94024731E-05 4.99456778E-07-1.79566394E-10 2.00255376E-14    2
-9.50158922E+02-3.20502331E+00 2.34433112E+00 7.98052075E-03-1.94781510E-05    3
 2.01572094E-08-7.37611761E-12-9.17935173E+02 6.83010238E-01                   4
H                 L 7/88H   1   00   00   00G   200.000  3500.000  1000.000    1
 2.50000001E+00-2.30842973E-11 1.61561948E-14-4.73515235E-18 4.98197357E-22    2
 2.54736599E+04-4.46682914E-01 2.50000000E+00 7.05332819E-13-1.99591964E-15    3
 2.30081632E-18-9.27732332E-22 2.54736599E+04-4.46682853E-01                   4
END
)";

std::string message_of(const std::string& input, const std::string& thermo_text = thermo) {
  try {
    ck::parse({"mech.inp", input}, ck::SourceText{"therm.dat", thermo_text});
  } catch (const ck::ReadError& e) {
    return e.what();
  }
  return "accepted";
}

TEST(ChemkinErrors, EachAtItsPlace) {
  const std::string head = "ELEMENTS H END\nSPECIES H H2 END\nREACTIONS\n";
  struct Case {
    std::string input;
    std::string message;
  } cases[] = {
      {head + "2H+M<=>H2+M 1e18 -1 0\n", "accepted"},
      {head + "2H+M<=>H2+M 1e18 -1 0\nEND\n", "accepted"},
      {head + "H+M<=>H2+M 1e18 -1 0\n",
       "mech.inp:4:1: the reaction does not balance: 1 H on the left, 2 on the right"},
      {head + "2H+M<=>H3+M 1e18 -1 0\n", "mech.inp:4:8: unknown species 'H3'"},
      {head + "2H(+M)<=>H2(+M) 1e18 -1 0\n", "mech.inp:4:1: a falloff reaction '(+M)' needs a LOW line"},
      {head + "2H<=>H2 1e18 -1 0\n  LOW / 1 2 3 /\n",
       "mech.inp:5:3: LOW needs a falloff reaction, written with '(+M)'"},
      {head + "2H<=>H2 1e18 -1 0\n  H2/2.0/\n", "mech.inp:5:3: efficiencies need a third body '+M' or '(+M)'"},
      {head + "2H+M<=>H2+M 1e18 -1 0\n  O2/2.0/\n", "mech.inp:5:3: unknown species or auxiliary keyword 'O2'"},
      {head + "2H(+M)<=>H2(+M) 1e18 -1 0\n  LOW / 1 2 3 /\n  TROE / 0.5 1 /\n",
       "mech.inp:6:3: TROE takes 3 or 4 numbers, not 2"},
      {head + "2H+M<=>H2+M 1e18 -1 x\n", "mech.inp:4:21: the e of the rate is not a number: 'x'"},
      {head + "2H+M<=>H2+M 1e18 -1 0\n2H+M<=>H2+M 1e17 -1 0\n",
       "mech.inp:5:1: the reaction repeats that of line 4 and the two are not both marked DUPLICATE"},
      {head + "H2+M<=>2H+M 1e18 -1 0\n2H+M<=>H2+M 1e17 -1 0\n",
       "mech.inp:5:1: the reaction repeats that of line 4 and the two are not both marked DUPLICATE"},
      {head + "2H+M<=>H2+M 1e18 -1 0\nDUP\n", "mech.inp:4:1: DUPLICATE, but no other reaction is the same"},
      {head + "2H+M<=>H2+M 1e18 -1 0\nDUP\n2H+M<=>H2+M 1e17 -1 0\nDUPLICATE\n", "accepted"},
      {head + "2H+M=>H2+M 1e18 -1 0\nH2+M=>2H+M 1e17 -1 0\n", "accepted"},
      {head + "2H+M<=>H2+M 1e18 -1 0\n  REV / 1 2 /\n", "mech.inp:5:3: REV takes 3 numbers, not 2"},
      {head + "2H+M<=>H2 1e18 -1 0\n", "mech.inp:4:1: '+M' on one side of the equation only"},
      {"ELEMENTS H END\nSPECIES H H2 HE END\nREACTIONS\n", "mech.inp:2:14: no thermo data for species HE"},
      {"ELEMENTS H Q END\n", "mech.inp:1:12: unknown element 'Q': give its weight as Q/weight/"},
      {"ELEMENTS H END\nSPECIES H H2 END\nREACTIONS FURLONGS\n", "mech.inp:3:11: unknown unit 'FURLONGS'"},
      {"ELEMENTS H END\nSPECIES H H2 H END\n", "mech.inp:2:14: species H is declared twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(message_of(c.input), c.message);
  }
}

TEST(ChemkinErrors, ThermoEntriesAtTheirColumns) {
  const std::string input = "ELEMENTS H END\nSPECIES H2 END\n";
  std::string bad_number = thermo;
  bad_number.replace(bad_number.find("-4.94024731E-05"), 15, "-4.94O24731E-05");
  EXPECT_EQ(message_of(input, bad_number),
            "therm.dat:4:16: coefficient 2 of this line is not a number in columns 16-30: '-4.94O24731E-05'");
  std::string swapped = thermo;
  swapped.replace(swapped.find("    2\n-9.50"), 5, "    3");
  EXPECT_EQ(message_of(input, swapped), "therm.dat:4:80: thermo entry line 2 expected ('2' in column 80), found '3'");
  std::string unknown_element = thermo;
  unknown_element.replace(unknown_element.find("H   2   00"), 4, "C   ");
  EXPECT_EQ(message_of(input, unknown_element),
            "therm.dat:3:1: species H2 holds element C, which ELEMENTS does not declare");
}

TEST(ChemkinErrors, KeywordsInAnyCaseAndEndOptional) {
  // Four-letter keywords and M in lower case, no END before REACTIONS, thermo inline,
  // units on the REACTIONS line, an equation continued with '&'.
  const std::string input = "elem h\nspec H H2\n" + thermo + "reac kcal/mole molecules\n2H + m <=> &\n H2 + m 1e-30 0 1.0\n";
  const auto m = ck::parse({"mech.inp", input});
  ASSERT_EQ(m.reactions.size(), 1u);
  EXPECT_EQ(m.reactions[0].equation, "2H+m<=>H2+m");
  EXPECT_EQ(m.reactions[0].form, ck::RateForm::three_body);
  EXPECT_DOUBLE_EQ(m.reactions[0].rate.a, 1e-30 * std::pow(1e-6 * 6.02214076e23, 2));
  EXPECT_DOUBLE_EQ(m.reactions[0].rate.ea_over_r, 4184 / 8.31446261815324);
}

}  // namespace
