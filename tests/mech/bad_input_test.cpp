// Every kind of bad input, each with the diagnostic it must give: the first
// line of the rendered diagnostic (FILE:LINE:COLUMN: severity: message).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "mech/parse.hpp"

namespace {

struct Case {
  const char* name;
  std::string input;
  std::string expected;  // the first diagnostic's first line
};

// Test names show the case's name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string E = "#EQUATIONS\n";

const std::vector<Case> CASES = {
    {"missing_colon", E + "A = B 1.0 ;\n", "m.eqn:2:7: error: missing ':' before the rate coefficient"},
    {"missing_colon_and_rate", E + "A = B ;\n", "m.eqn:2:7: error: missing ':' and the rate coefficient before ';'"},
    {"missing_semicolon_at_line_end", E + "A = B : 1.0\nB = C : 2.0 ;\n",
     "m.eqn:2:12: error: missing ';' at the end of the reaction"},
    {"missing_semicolon_at_file_end", E + "A = B : 1.0", "m.eqn:2:12: error: missing ';' at the end of the reaction"},
    {"junk_after_rate", E + "A = B : 1.0 B ;\n", "m.eqn:2:13: error: expected ';' after the rate coefficient, found 'B'"},
    {"missing_equals", E + "A + B : 1.0 ;\n", "m.eqn:2:7: error: expected '+' or '=' after the reactants, found ':'"},
    {"unknown_function", E + "A = B : FOO(1.0) ;\n", "m.eqn:2:9: error: unknown function 'FOO'"},
    {"unknown_variable", E + "A = B : 2 * K1 ;\n", "m.eqn:2:13: error: unknown variable 'K1'"},
    {"wrong_argument_count", E + "A = B : ARR2(1.0) ;\n",
     "m.eqn:2:9: error: ARR2(A, B, TEMP) takes 3 arguments or ARR2(A0, B0) takes 2 arguments, found 1"},
    {"wrong_argument_count_one_form", E + "A = B : ARR_AB(1.0, 300, 2) ;\n",
     "m.eqn:2:9: error: ARR_AB(A0, B0) takes 2 arguments, found 3"},
    {"function_without_arguments", E + "A = B : EXP ;\n",
     "m.eqn:2:9: error: function 'EXP' needs its arguments: EXP(x)"},
    {"unclosed_parenthesis", E + "A = B : (1.0 + 2 ;\n",
     "m.eqn:2:18: error: expected ')' to close the '(' here, found ';'"},
    {"empty_rate", E + "A = B : ;\n", "m.eqn:2:9: error: expected a number, TEMP or a function, found ';'"},
    {"negative_rate", E + "A = B : -1.0 ;\n", "m.eqn:2:9: error: rate coefficient is negative (-1)"},
    {"zero_rate", E + "A = B : 0.0 ;\n", "m.eqn:2:9: warning: rate coefficient is zero: the reaction never happens"},
    {"non_finite_rate", E + "A = B : 1.0 / 0.0 ;\n", "m.eqn:2:9: error: rate coefficient is not finite (inf)"},
    {"overflowing_rate", E + "A = B : 1.0D400 ;\n", "m.eqn:2:9: error: rate coefficient is not finite (inf)"},
    {"negative_at_temperature", E + "A = B : 1.0 - TEMP / 100 ;\n",
     "m.eqn:2:9: error: rate coefficient is negative at TEMP = 298.15 (-1.9815)"},
    {"species_name_with_symbol", E + "A = N$O : 1.0 ;\n",
     "m.eqn:2:5: error: 'N$O' is not a species name (a letter, then letters, digits or '_')"},
    {"species_name_starting_with_digit", E + "A = 2N$O2 : 1.0 ;\n",
     "m.eqn:2:5: error: '2N$O2' is not a species name (a letter, then letters, digits or '_')"},
    {"species_name_starting_with_underscore", E + "_A = B : 1.0 ;\n",
     "m.eqn:2:1: error: '_A' is not a species name (a letter, then letters, digits or '_')"},
    {"zero_coefficient", E + "0 A = B : 1.0 ;\n",
     "m.eqn:2:1: error: a stoichiometric coefficient must be positive and finite, found 0"},
    {"hv_as_product", E + "A = B + hv : 1.0 ;\n", "m.eqn:2:9: error: hv can only be among the reactants"},
    {"duplicate_tag", E + "<R1> A = B : 1.0 ;\n<R1> B = C : 1.0 ;\n",
     "m.eqn:3:1: error: tag <R1> is already used on line 2"},
    {"empty_tag", E + "<> A = B : 1.0 ;\n", "m.eqn:2:1: error: a tag needs a name between '<' and '>'"},
    {"unclosed_tag", E + "<R1 A = B : 1.0 ;\n", "m.eqn:2:1: error: tag '<' is not closed by '>' on its line"},
    {"unclosed_comment", E + "{ never closed\nA = B : 1.0 ;\n", "m.eqn:2:1: error: comment '{' is never closed by '}'"},
    {"nothing_reacts", E + " = : 1.0 ;\n", "m.eqn:2:2: error: a reaction needs reactants or products"},
    {"statement_before_section", "A = B : 1.0 ;\n", "m.eqn:1:1: error: statement outside any section: start the file with #EQUATIONS"},
    {"no_reactions", "#INITVALUES\nTEMP = 300 ;\n",
     "m.eqn:1:1: error: no reactions: the file needs an #EQUATIONS section with at least one reaction"},
    {"every_species_fixed", "#DEFFIX\nA = IGNORE ;\nB = IGNORE ;\n" + E + "A = B : 1.0 ;\n",
     "m.eqn:1:1: error: every species is fixed (#DEFFIX): the mechanism has nothing to integrate"},
    {"quantity_infinite", "#INLINE F90_RCONST\n  KX = 2\n  KZ = KX/(KX-KX)\n#ENDINLINE\n" + E + "A = B : KZ ;\n",
     "m.eqn:3:3: error: the value of KZ is not finite at TEMP = 298.15 (inf)"},
    {"quantity_not_a_number", "#INLINE F90_RCONST\n  KL = LOG(-1.0)\n#ENDINLINE\n" + E + "A = B : 2*KL ;\n",
     "m.eqn:2:3: error: the value of KL is not finite at TEMP = 298.15 (nan)"},
    {"end_before_start", "#INLINE F90_INIT\n  TSTART = 10\n  TEND = 5\n#ENDINLINE\n" + E + "A = B : 1.0 ;\n",
     "m.eqn:3:3: error: TEND (5) must be after TSTART (10)"},
    {"no_interval", "#INLINE F90_INIT\n  TEND = 5\n  DT = 0\n#ENDINLINE\n" + E + "A = B : 1.0 ;\n",
     "m.eqn:3:3: error: DT must be positive and finite, found 0"},
    {"unknown_photolysis_number", E + "A = B : 2*J(57) ;\n",
     "m.eqn:2:11: warning: J(57): the MCM has no photolysis number 57; a run needs it given (--define J57=EXPR)"},
    {"unknown_photolysis_number_not_whole", E + "A = B : J(4.5) ;\n",
     "m.eqn:2:9: warning: J(4.5): the MCM has no photolysis number 4.5"},
    {"not_text", E + "A = B : 1.0 ;\n\x01\x02", "m.eqn:3:1: error: not a text file: byte 0x01"},
    {"invalid_utf8", E + "A = B : 1.0 ; { caf\xe9 }\n", "m.eqn:2:20: error: not a text file: byte 0xe9"},
    {"unknown_section", "#OUTPUT atoms\n" + E + "A = B : 1.0 ;\n",
     "m.eqn:1:1: warning: section #OUTPUT is not read by this program; its lines up to the next section are skipped"},
    {"initial_value_of_unused_species", E + "A = B : 1.0 ;\n#INITVALUES\nQ = 1 ;\n",
     "m.eqn:4:1: warning: 'Q' is in no reaction; its initial value is not used"},
    {"negative_initial_value", E + "A = B : 1.0 ;\n#INITVALUES\nA = -1 ;\n",
     "m.eqn:4:5: error: initial value must not be negative, found -1"},
    {"non_finite_initial_value", E + "A = B : 1.0 ;\n#INITVALUES\nA = 1D999 ;\n",
     "m.eqn:4:5: error: value is not finite (inf)"},
    {"zero_temperature", E + "A = B : 1.0 ;\n#INITVALUES\nTEMP = 0 ;\n",
     "m.eqn:4:8: error: temperature must be positive, found 0"},
    {"temperature_in_initial_value", E + "A = B : 1.0 ;\n#INITVALUES\nA = TEMP ;\n",
     "m.eqn:4:5: error: unknown variable 'TEMP'"},
    {"initial_value_bad_name", E + "A = B : 1.0 ;\n#INITVALUES\n3A = 1 ;\n",
     "m.eqn:4:1: error: '3A' is not a species name (a letter, then letters, digits or '_')"},
    {"initial_value_missing_equals", E + "A = B : 1.0 ;\n#INITVALUES\nA 1 ;\n",
     "m.eqn:4:3: error: expected '=' after 'A', found '1'"},
    {"initial_value_set_twice", E + "A = B : 1.0 ;\n#INITVALUES\nA = 1 ;\nA = 2 ;\n",
     "m.eqn:5:1: warning: initial value of 'A' is set again (first on line 4); this one counts"},
    {"empty_keyword", "#\n" + E + "A = B : 1.0 ;\n", "m.eqn:1:1: error: '#' starts a section keyword line, but no keyword follows"},
};

class BadInput : public testing::TestWithParam<Case> {};

TEST_P(BadInput, GivesItsDiagnostic) {
  const Case& c = GetParam();
  const mech::ParseResult result = mech::parse(c.input, "m.eqn");
  ASSERT_FALSE(result.diagnostics.empty());
  const std::string rendered = mech::render(result.diagnostics.front());
  EXPECT_EQ(rendered.substr(0, rendered.find('\n')), c.expected);
  const bool warning_only = mech::error_count(result.diagnostics) == 0;
  EXPECT_EQ(result.ok(), warning_only) << "a mechanism is made exactly when there is no error";
}

INSTANTIATE_TEST_SUITE_P(Table, BadInput, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Diagnostics, RenderTheLineAndACaretUnderTheColumn) {
  const auto result = mech::parse(E + "\tA = B : FOO(1) ;\n", "dir/m.eqn");
  ASSERT_EQ(result.diagnostics.size(), 1u);
  EXPECT_EQ(mech::render(result.diagnostics[0]),
            "dir/m.eqn:2:10: error: unknown function 'FOO'\n"
            "\tA = B : FOO(1) ;\n"
            "\t        ^\n"
            "dir/m.eqn:2:10: note: known functions: EXP, LOG, LOG10, SQRT, ARR2, ARR, ARR_ABC, ARR_AB, ARR_AC, EP2, EP3, FALL, K3RD_JPL, K3RD_IUPAC, PI, MIN, MAX, ABS, COS, SIN, ACOS, FLOOR, MOD, J\n");
}

TEST(Diagnostics, ColumnsCountCharactersNotBytes) {
  const auto result = mech::parse(E + "{\xc3\xa9} A = B : K ;\n", "m.eqn");
  ASSERT_EQ(result.diagnostics.size(), 1u);
  EXPECT_EQ(result.diagnostics[0].at.column, 13);
  EXPECT_EQ(mech::render(result.diagnostics[0]).substr(mech::render(result.diagnostics[0]).rfind('\n', mech::render(result.diagnostics[0]).size() - 2) + 1),
            std::string(12, ' ') + "^\n");
}

TEST(Diagnostics, EveryErrorOfTheFileWithRecoveryAtTheNextStatement) {
  const std::string text = E +
                           "A = B 1.0 ;\n"          // missing ':'
                           "B = C : 2.0 ;\n"        // fine
                           "C = D : FOO(1) ;\n"     // unknown function
                           "D = E : 1.0\n"          // missing ';' ...
                           "E = F : -2 ;\n"         // ... and this one still read: negative
                           "<T> F = G : 1 ; <T> G = H : 1 ;\n";  // two statements on a line
  const auto result = mech::parse(text, "m.eqn");
  std::vector<std::string> firsts;
  for (const auto& d : result.diagnostics) firsts.push_back(mech::render(d).substr(0, mech::render(d).find('\n')));
  EXPECT_EQ(firsts, (std::vector<std::string>{
                        "m.eqn:2:7: error: missing ':' before the rate coefficient",
                        "m.eqn:4:9: error: unknown function 'FOO'",
                        "m.eqn:5:12: error: missing ';' at the end of the reaction",
                        "m.eqn:6:9: error: rate coefficient is negative (-2)",
                        "m.eqn:7:17: error: tag <T> is already used on line 7",
                    }));
  EXPECT_FALSE(result.ok());
  EXPECT_FALSE(result.stopped_early);
}

// A species written only in a reaction with an error is not "in no
// reaction": the error is the finding, not the initial value.
TEST(Diagnostics, NoUnusedValueWarningAfterAnErrorInTheReactionThatUsesIt) {
  struct Broken {
    const char* name;
    std::string reaction;
    std::vector<std::string> expected;  // every diagnostic's first line
  };
  const std::string values = "#INITVALUES\nA = 1 ;\n";
  const Broken cases[] = {
      {"bad rate", "A = B : FOO(1) ;\n", {"m.eqn:2:9: error: unknown function 'FOO'"}},
      {"bad product", "A = B + 2 ;\n", {"m.eqn:2:11: error: expected a species, found ';'"}},
      {"junk after the rate", "A = B : 1 B ;\n", {"m.eqn:2:11: error: expected ';' after the rate coefficient, found 'B'"}},
      {"another species still warned", "B = C : FOO(1) ;\n",
       {"m.eqn:2:9: error: unknown function 'FOO'", "m.eqn:4:1: warning: 'A' is in no reaction; its initial value is not used"}},
  };
  for (const Broken& c : cases) {
    const auto result = mech::parse(E + c.reaction + values, "m.eqn");
    std::vector<std::string> firsts;
    for (const auto& d : result.diagnostics) firsts.push_back(mech::render(d).substr(0, mech::render(d).find('\n')));
    EXPECT_EQ(firsts, c.expected) << c.name;
  }
}

TEST(Diagnostics, StopAfterTwentyErrors) {
  std::string text = E;
  for (int i = 0; i < 30; ++i) text += "A = B : BAD" + std::to_string(i) + " ;\n";
  const auto result = mech::parse(text, "m.eqn");
  EXPECT_EQ(result.diagnostics.size(), mech::MAX_ERRORS);
  EXPECT_TRUE(result.stopped_early);
  EXPECT_EQ(result.diagnostics.back().at.line, 21);
}

TEST(Diagnostics, TwentyErrorsExactlyIsNotStoppingEarly) {
  std::string text = E;
  for (int i = 0; i < 20; ++i) text += "A = B : BAD ;\n";
  const auto result = mech::parse(text, "m.eqn");
  EXPECT_EQ(result.diagnostics.size(), 20u);
  EXPECT_FALSE(result.stopped_early);
}

}  // namespace
