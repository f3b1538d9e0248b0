// KPP's declarations and equation forms as the reader takes them: each
// rule with its error cases, fixed species held exactly, mass balance.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "mech/compiled.hpp"
#include "mech/parse.hpp"
#include "mech/run.hpp"

namespace {

struct Case {
  const char* name;
  std::string input;
  std::string expected;  // "FILE:LINE:COLUMN: severity: message" of the first diagnostic
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string DECLARED = "#DEFVAR\nA = IGNORE ;\nB = IGNORE ;\n#DEFFIX\nM = IGNORE ;\n";

const std::vector<Case> CASES = {
    {"undeclared_species", DECLARED + "#EQUATIONS\nA + M = B + C : 1 ;\n",
     "m.eqn:7:13: error: species 'C' is not declared in #DEFVAR or #DEFFIX"},
    {"declared_unused", DECLARED + "#EQUATIONS\nA + M = A + A : 1 ;\n",
     "m.eqn:3:1: warning: species 'B' is declared but in no reaction"},
    {"declared_twice", "#DEFVAR\nA = IGNORE ;\nA = IGNORE ;\n#EQUATIONS\nA = : 1 ;\n",
     "m.eqn:3:1: warning: species 'A' is declared again (first on line 2); this one counts"},
    {"setfix_undeclared", DECLARED + "#SETFIX\nQ ;\n#EQUATIONS\nA + M = B : 1 ;\n",
     "m.eqn:7:1: error: cannot set the role of 'Q': it is not declared"},
    {"declaration_without_equals", "#DEFVAR\nA IGNORE ;\n#EQUATIONS\nA = : 1 ;\n",
     "m.eqn:2:3: error: expected '=' and the composition after 'A', found 'IGNORE'"},
    {"composition_not_an_atom", "#DEFVAR\nA = 2 + O ;\n#EQUATIONS\nA = : 1 ;\n",
     "m.eqn:2:7: error: expected an atom or IGNORE, found '+'"},
    {"atom_not_in_atoms", "#ATOMS\nO ;\n#DEFVAR\nA = 2Q ;\n#EQUATIONS\nA = : 1 ;\n",
     "m.eqn:4:5: error: 'Q' is not an atom declared in #ATOMS"},
    {"checked_atom_not_in_atoms", "#ATOMS\nO ;\n#CHECK Q ;\n#DEFVAR\nA = O ;\n#EQUATIONS\nA = : 1 ;\n",
     "m.eqn:3:8: error: 'Q' is not an atom declared in #ATOMS"},
    {"checked_atom_in_no_composition", "#CHECK Q ;\n#DEFVAR\nA = O ;\n#EQUATIONS\nA = : 1 ;\n",
     "m.eqn:1:8: warning: 'Q' is in no species' composition: #CHECK has nothing of it to check"},
    {"include_not_found", "#INCLUDE other.spc\n#EQUATIONS\nA = : 1 ;\n",
     "m.eqn:1:1: error: cannot find 'other.spc'"},
    {"include_without_name", "#INCLUDE { nothing }\n#EQUATIONS\nA = : 1 ;\n",
     "m.eqn:1:1: error: #INCLUDE needs a file name"},
    {"no_effect_command", "#INTEGRATOR rosenbrock\n#EQUATIONS\nA = : 1 ;\n",
     "m.eqn:1:1: warning: #INTEGRATOR has no effect here: it is a command for KPP's code generator"},
    {"other_inline_code", "#INLINE F90_RATES\n  k = 1\n#ENDINLINE\n#EQUATIONS\nA = : 1 ;\n",
     "m.eqn:1:1: warning: #INLINE F90_RATES code is skipped: it is for KPP's generated code"},
    {"inline_value_not_arithmetic", "#INLINE F90_INIT\n  TEND = foo(3)\n#ENDINLINE\n#EQUATIONS\nA = : 1 ;\n",
     "m.eqn:2:3: warning: the value of TEND is not plain arithmetic; it is not used"},
    {"lookat_unknown", "#LOOKAT A; Z;\n#EQUATIONS\nA = : 1 ;\n",
     "m.eqn:1:12: warning: 'Z' is not a species of the mechanism"},
    {"negative_reactant", "#EQUATIONS\nA - B = C : 1 ;\n",
     "m.eqn:2:3: error: expected '+' or '=' after the reactants, found '-'"},
};

class KppDiagnostic : public testing::TestWithParam<Case> {};

TEST_P(KppDiagnostic, FirstDiagnosticIsTheExpectedOne) {
  const Case& c = GetParam();
  const auto result = mech::parse(c.input, "m.eqn");
  ASSERT_FALSE(result.diagnostics.empty());
  const std::string first = mech::render(result.diagnostics[0]);
  EXPECT_EQ(first.substr(0, first.find('\n')), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, KppDiagnostic, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// ---- equation forms: the terms each writing gives ----

struct Written {
  const char* name;
  std::string equation;
  std::vector<std::pair<std::string, double>> products;  // by name, as the mechanism holds them
  double rate;
};
void PrintTo(const Written& c, std::ostream* os) { *os << c.name; }

const std::vector<Written> FORMS = {
    {"glued_integer", "A = 2O2 : 1 ;", {{"O2", 2}}, 1},
    {"glued_leading_point", "A = .5NO : 1 ;", {{"NO", 0.5}}, 1},
    {"glued_decimal", "A = 0.61HO2 + 0.39OH : 1 ;", {{"HO2", 0.61}, {"OH", 0.39}}, 1},
    {"negative_product_after_minus", "A = B - 0.11 PAR : 1 ;", {{"B", 1}, {"PAR", -0.11}}, 1},
    {"negative_product_after_plus", "A = B + -0.11PAR : 1 ;", {{"B", 1}, {"PAR", -0.11}}, 1},
    // A bare minus is -1, as KPP reads it (CBM-IV's "+ HO2 - PAR").
    {"negative_product_bare_minus", "A = B + HO2 - PAR : 1 ;", {{"B", 1}, {"HO2", 1}, {"PAR", -1}}, 1},
    {"negative_product_bare_minus_after_plus", "A = B + - PAR : 1 ;", {{"B", 1}, {"PAR", -1}}, 1},
    {"hv_after_reactant", "A + hv = B : 1 ;", {{"B", 1}}, 1},
    {"number_trailing_point", "A = B : 300. ;", {{"B", 1}}, 300},
    {"number_fortran_exponent", "A = B : 2.45d-12 ;", {{"B", 1}}, 2.45e-12},
    {"number_signed_exponent", "A = B : 1.0E+01 ;", {{"B", 1}}, 10},
    {"number_kind_suffix", "A = B : 8.0_dp ;", {{"B", 1}}, 8},
    {"unary_minus_after_space", "A = B : EXP(- 120.0e0 / 120.0) ;", {{"B", 1}}, std::exp(-1.0)},
};

class KppEquationForm : public testing::TestWithParam<Written> {};

TEST_P(KppEquationForm, GivesTheTermsAndRateWritten) {
  const Written& c = GetParam();
  const auto result = mech::parse("#EQUATIONS\n" + c.equation + "\n", "m.eqn");
  ASSERT_TRUE(result.ok()) << (result.diagnostics.empty() ? "" : mech::render(result.diagnostics[0]));
  const mech::Mechanism& m = *result.mechanism;
  const mech::Reaction& r = m.reactions()[0];
  ASSERT_EQ(r.products.size(), c.products.size());
  for (std::size_t i = 0; i < c.products.size(); ++i) {
    EXPECT_EQ(m.species()[r.products[i].species], c.products[i].first);
    EXPECT_EQ(r.products[i].coefficient, c.products[i].second);
  }
  EXPECT_EQ(r.rate.evaluate(298.15), c.rate);
}

INSTANTIATE_TEST_SUITE_P(Forms, KppEquationForm, testing::ValuesIn(FORMS),
                         [](const testing::TestParamInfo<Written>& info) { return std::string(info.param.name); });

// ---- fixed species ----

// A + M -> B with M fixed: A(t) = A0 exp(-k [M] t), and M stays at its
// value, bit for bit, outside the state.
TEST(FixedSpecies, AreConstantsOfTheRateAndNotIntegrated) {
  const auto result = mech::parse(
      "#DEFVAR\nA = IGNORE ;\nB = IGNORE ;\n#DEFFIX\nM = IGNORE ;\n"
      "#EQUATIONS\nA + M = B + M : 0.5 ;\n#INITVALUES\nCFACTOR = 2 ;\nA = 1 ;\nM = 1.5 ;\n", "m.eqn");
  ASSERT_TRUE(result.ok());
  const mech::Mechanism& m = *result.mechanism;
  ASSERT_EQ(m.species().size(), 2u);
  ASSERT_EQ(m.fixed_species().size(), 1u);
  EXPECT_EQ(m.fixed_values()[0], 3.0);  // times CFACTOR
  const mech::Compiled compiled(m);
  EXPECT_EQ(compiled.species_count(), 2u);
  for (const auto& p : compiled.jacobian_pattern()) EXPECT_LT(p.column, 2u);
  mech::RunSettings s;
  s.times = {1.0, 2.0};
  s.rtol = 1e-10;
  s.atol = 1e-14;
  std::vector<double> a;
  const auto run = mech::run(compiled, {}, s, [&](double, std::span<const double> y) { return a.push_back(y[0]), true; });
  ASSERT_TRUE(run.ok());
  ASSERT_EQ(a.size(), 2u);
  EXPECT_NEAR(a[1], 2.0 * std::exp(-0.5 * 3.0 * 2.0), 1e-8);

  s.initial = {{"M", 0.25}};  // a fixed species' value is set as an initial value is
  a.clear();
  ASSERT_TRUE(mech::run(compiled, {}, s, [&](double, std::span<const double> y) { return a.push_back(y[0]), true; }).ok());
  EXPECT_NEAR(a[1], 2.0 * std::exp(-0.5 * 0.25 * 2.0), 1e-8);
}

TEST(FixedSpecies, SetVarAndSetFixMoveSpeciesBetweenRoles) {
  const auto result = mech::parse(
      "#DEFVAR\nA = IGNORE ;\nO2 = 2O ;\n#DEFFIX\nM = IGNORE ;\n#SETFIX O2 ;\n#SETVAR M ;\n"
      "#EQUATIONS\nA + O2 = M : 1 ;\n", "m.eqn");
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result.mechanism->fixed_species().size(), 1u);
  EXPECT_EQ(result.mechanism->fixed_species()[0], "O2");
  EXPECT_TRUE(result.mechanism->species_index("M").has_value());
}

// #LOOKATALL marks every species, as in KPP: the fixed ones too (after
// the variable ones); #LOOKAT marks the ones it names.
TEST(FixedSpecies, LookAtAllListsTheFixedSpeciesToo) {
  const std::string species = "#DEFVAR\nA = IGNORE ;\nB = IGNORE ;\n#DEFFIX\nM = IGNORE ;\nO2 = IGNORE ;\n"
                              "#EQUATIONS\nA + M = B : 1 ;\nB + O2 = A : 1 ;\n";
  struct Case {
    const char* lookat;
    std::vector<std::string> looked_at;
  };
  for (const Case& c : {Case{"#LOOKATALL\n", {"A", "B", "M", "O2"}}, Case{"#LOOKAT O2; A;\n", {"O2", "A"}}}) {
    const auto result = mech::parse(species + c.lookat, "m.eqn");
    ASSERT_TRUE(result.ok()) << c.lookat;
    const auto looked = result.mechanism->looked_at();
    EXPECT_EQ(std::vector<std::string>(looked.begin(), looked.end()), c.looked_at) << c.lookat;
  }
}

// C(ind_X) reads a variable species; of a fixed one (used in a reaction or
// only declared) it says so, never that there is no such species.
TEST(FixedSpecies, AConcentrationOfAFixedSpeciesInAQuantityIsRefusedAsFixed) {
  for (const std::string reaction : {"A + M = B : KX ;\n", "A = B : KX ;\n"}) {
    const auto result = mech::parse(DECLARED + "#INLINE F90_RCONST\n  KX = 1e-20*C(ind_M)\n#ENDINLINE\n#EQUATIONS\n" +
                                        reaction,
                                    "m.eqn");
    std::vector<std::string> errors;
    for (const auto& d : result.diagnostics)
      if (d.severity == mech::Severity::error) errors.push_back(d.message);
    ASSERT_EQ(errors.size(), 1u) << reaction;
    EXPECT_EQ(errors[0], "C(ind_M) in the value of KX: M is a fixed species, which has no concentration in the state")
        << reaction;
  }
}

// ---- mass balance ----

TEST(MassBalance, ListsEveryUnbalancedReactionWithItsDifferencePerAtom) {
  const auto result = mech::parse(
      "#ATOMS\nO ;\nN ;\n#CHECK O ; N ;\n"
      "#DEFVAR\nO = O ;\nO3 = 3O ;\nNO = N + O ;\nNO2 = N + 2O ;\nX = IGNORE ;\n#DEFFIX\nO2 = O + O ;\n"
      "#EQUATIONS\n"
      "O + O2 = O3 : 1 ;\n"          // balanced
      "NO + O3 = NO2 : 1 ;\n"        // O: 2 - 4
      "NO2 = O : 1 ;\n"              // O: 1 - 2, N: 0 - 1
      "NO2 = NO + O + X : 1 ;\n"     // balanced: X is IGNORE
      "O3 = 0.5O2 + 2O : 1 ;\n",     // balanced in halves
      "m.eqn");
  ASSERT_TRUE(result.ok());
  std::vector<std::string> lines;
  for (const auto& d : result.diagnostics) {
    const std::string text = mech::render(d);
    lines.push_back(text.substr(0, text.find('\n')));
  }
  const std::vector<std::string> expected = {
      "m.eqn:15:1: warning: reaction does not balance (products - reactants): O -2",
      "m.eqn:16:1: warning: reaction does not balance (products - reactants): O -1, N -1",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
