// kinsim run|check|--help as a user meets it: statuses, messages, the
// table, and that bad input creates and truncates nothing.
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command_runner.hpp"

namespace {

using cli_test::example;
using cli_test::fresh_dir;
using cli_test::kinsim;
using cli_test::lines;
using cli_test::write;
namespace fs = std::filesystem;

const std::string USAGE = "usage: kinsim run MECH --to T1 [options]";

TEST(Cli, HelpSaysEveryCommandAndOption) {
  const auto dir = fresh_dir("help");
  const auto help = kinsim(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"kinsim run MECH", "kinsim check MECH", "kinsim sweep MECH", "#EQUATIONS", "#INITVALUES", "ARR2", "Exit status"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  const auto run_help = kinsim(dir, {"run", "--help"});
  EXPECT_EQ(run_help.status, 0);
  for (const char* option : {"--from", "--to", "--every", "--times", "--log", "--first", "--rtol", "--atol", "--temp",
                             "--out", "--plot", "--species"})
    EXPECT_NE(run_help.out.find(option), std::string::npos) << option;
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;
};

TEST(Cli, UnknownOptionsAndMissingValuesAreErrorsWithAUsageLine) {
  const std::string rob = example("robertson");
  const UsageCase cases[] = {
      {"unknown option", {"run", rob, "--to", "1", "--fast"}, "kinsim: unknown option '--fast'"},
      {"missing value", {"run", rob, "--to"}, "kinsim: option '--to' needs a value"},
      {"not a number", {"run", rob, "--to", "ten"}, "kinsim: --to: 'ten' is not a number"},
      {"no end time", {"run", rob}, "kinsim: --to is required"},
      {"no file", {"run", "--to", "1"}, "kinsim: run needs a mechanism file"},
      {"two ways of times", {"run", rob, "--to", "1", "--every", "0.1", "--times", "0.5"},
       "kinsim: give the output times one way only: --every, --times or --log with --first"},
      {"log without first", {"run", rob, "--to", "1", "--log", "3"}, "kinsim: --log and --first go together"},
      {"unknown command", {"simulate", rob}, "kinsim: unknown command 'simulate'"},
      {"unknown top option", {"--version"}, "kinsim: unknown option '--version'"},
      {"check without file", {"check"}, "kinsim: check needs a mechanism file"},
      {"repeated option", {"run", rob, "--to", "1", "--to=2"}, "kinsim: option --to given twice"},
      {"a quantity defined twice", {"run", rob, "--to", "1", "--define", "M=2e19", "--define", " m=3e19"},
       "kinsim: --define: M is defined twice"},
      {"a column named twice", {"run", rob, "--to", "1", "--species", "A,B,A"}, "kinsim: --species: 'A' is named twice"},
  };
  const auto dir = fresh_dir("usage");
  for (const UsageCase& c : cases) {
    const auto o = kinsim(dir, c.args);
    EXPECT_EQ(o.status, 2) << c.name;
    EXPECT_EQ(o.err, c.message + "\n" + USAGE + "  |  kinsim check MECH  |  kinsim sweep MECH --vary ...  |  kinsim --help\n") << c.name;
    EXPECT_EQ(o.out, "") << c.name;
  }
}

TEST(Cli, BadInputCreatesNothingAndTruncatesNothing) {
  const auto dir = fresh_dir("bad_input");
  write(dir / "bad.eqn", "#EQUATIONS\nA = B 1.0 ;\nB = C : FOO(2) ;\n");
  write(dir / "kept.csv", "rows of an earlier run\n");
  struct Case {
    std::vector<std::string> args;
    std::string first_error;
  };
  const Case cases[] = {
      {{"run", "bad.eqn", "--to", "1", "--out", "new.csv", "--plot", "new.png"},
       "bad.eqn:2:7: error: missing ':' before the rate coefficient"},
      {{"run", "bad.eqn", "--to", "1", "--out", "kept.csv"}, "bad.eqn:2:7: error: missing ':' before the rate coefficient"},
      {{"run", example("kinsim"), "--to", "1", "--out", "kept.csv", "--atol", "Q=1e-3"},
       "kinsim: atol for 'Q': the mechanism has no such species"},
      {{"run", example("kinsim"), "--to", "1", "--out", "new.csv", "--species", "A,Q"},
       "kinsim: --species: the mechanism has no species 'Q'"},
      {{"run", example("kinsim"), "--to", "1", "--out", "kept.csv", "--rate", "k7=1"},
       "kinsim: no reaction has the tag <k7>"},
      {{"run", example("kinsim"), "--to", "1", "--out", "kept.csv", "--temp", "0"},
       "kinsim: temperature must be positive and finite"},
      {{"run", example("kinsim"), "--to", "1", "--out", "new.csv", "--define", "FOO=1"},
       "kinsim: unknown quantity 'FOO'"},
      {{"run", example("kinsim"), "--to", "1", "--out", "kept.csv", "--define", "M=O2"},
       "kinsim: definition of M = O2: it may read only the quantities before M, not O2"},
      {{"run", example("kinsim"), "--to", "1", "--out", "new.csv", "--define", "M"},
       "kinsim: --define: 'M' is not NAME=EXPR"},
      {{"run", example("kinsim"), "--to", "1", "--out", "new.csv", "--pressure", "-5"},
       "kinsim: pressure must be positive and finite (hPa), found -5"},
      {{"run", example("kinsim"), "--to", "1", "--out", "new.csv", "--rh", "120"},
       "kinsim: relative humidity must be between 0 and 100"},
      {{"run", example("kinsim"), "--to", "1", "--out", "new.csv", "--lat", "91"},
       "kinsim: latitude must be between -90 and 90"},
      {{"run", example("kinsim"), "--to", "1", "--out", "new.csv", "--date", "2023-02-29"},
       "kinsim: --date: '2023-02-29' is not a date YYYY-MM-DD"},
      {{"run", example("kinsim"), "--to", "1", "--out", "new.csv", "--lon", "540"},
       "kinsim: longitude must be between -180 and 180"},
      {{"run", example("kinsim"), "--to", "1", "--out", "new.csv", "--date", "1800-01-01"},
       "kinsim: the date must be from 1950-01-01 to 2050-12-31"},
  };
  for (const Case& c : cases) {
    const auto o = kinsim(dir, c.args);
    EXPECT_EQ(o.status, 2) << c.args[1];
    EXPECT_EQ(o.err.rfind(c.first_error, 0), 0u) << o.err;
    EXPECT_FALSE(fs::exists(dir / "new.csv"));
    EXPECT_FALSE(fs::exists(dir / "new.png"));
    EXPECT_EQ(cli_test::slurp(dir / "kept.csv"), "rows of an earlier run\n");
  }
  // Every error of the file, each with its line and caret.
  const auto o = kinsim(dir, {"check", "bad.eqn"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err,
            "bad.eqn:2:7: error: missing ':' before the rate coefficient\n"
            "A = B 1.0 ;\n"
            "      ^\n"
            "bad.eqn:3:9: error: unknown function 'FOO'\n"
            "B = C : FOO(2) ;\n"
            "        ^\n"
            "bad.eqn:3:9: note: known functions: EXP, LOG, LOG10, SQRT, ARR2, ARR, ARR_ABC, ARR_AB, ARR_AC, EP2, EP3, FALL, K3RD_JPL, K3RD_IUPAC, PI, MIN, MAX, ABS, COS, SIN, ACOS, FLOOR, MOD, J\n"
            "bad.eqn: 2 errors\n");
}

TEST(Cli, FilesThatCannotBeReadOrWrittenAreStatusOneWithPathAndReason) {
  const auto dir = fresh_dir("io");
  auto o = kinsim(dir, {"run", "missing.eqn", "--to", "1"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "kinsim: cannot read missing.eqn: No such file or directory\n");
  o = kinsim(dir, {"check", "/"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "kinsim: cannot read /: Is a directory\n");
  o = kinsim(dir, {"run", example("kinsim"), "--to", "1", "--out", "no/such/dir/t.csv"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "kinsim: cannot write no/such/dir/t.csv: No such file or directory\n");
  o = kinsim(dir, {"run", example("kinsim"), "--to", "1", "--out", "/dev/full"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "kinsim: cannot write /dev/full: No space left on device\n");
}

TEST(Cli, CheckPrintsTheSummaryAndWarnings) {
  const auto dir = fresh_dir("check");
  write(dir / "w.eqn", "#LANGUAGE C\n#EQUATIONS\nA + B = C : 1 ;\n#INITVALUES\nQ = 1 ;\n");
  const auto o = kinsim(dir, {"check", "w.eqn"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,
            "w.eqn: 3 species, 1 reaction, 6 non-zeros in the Jacobian, 2 warnings\n"
            "species: A B C\n"
            "conserved: A - B, A + C\n"
            "units: concentrations as the file gives them (KPP's convention: molecules cm-3), rates and time in "
            "seconds\n"
            "defaults: atol 1e-12 since the file states no air density (its units are its own); rtol 1e-06; "
            "method rodas5p\n"
            "memory: dense Jacobian and LU, 2 x 3^2 doubles = 0.1 KiB\n"
            // C's own entry is no non-zero of the Jacobian, but the storages keep it
            "pattern: 7 non-zeros of 3^2, the Jacobian's 6 and 1 of the diagonal, 7 in the sparse LU after ordering, "
            "2 updates a factorisation\n");
  EXPECT_EQ(lines(o.err).size(), 6u);  // two warnings of three lines each
  EXPECT_NE(o.err.find("w.eqn:5:1: warning: 'Q' is in no reaction"), std::string::npos);
}

TEST(Cli, SpeciesGlobsSelectColumnsInFileOrder) {
  const auto dir = fresh_dir("species_globs");
  write(dir / "g.eqn", "#EQUATIONS\nC5A = C5B : 1 ;\nC5B = X : 1 ;\nX = C4 : 1 ;\n#INITVALUES\nC5A = 1 ;\n");
  struct Case {
    const char* species;
    const char* header;
  };
  for (const Case& c : {Case{"C5*", "time,C5A,C5B"}, Case{"X,C?", "time,X,C4"}, Case{"C[4A-Z]*,X", "time,C4,X"},
                        Case{"C5B,C5?", "time,C5B,C5A,C5B"}}) {
    const auto o = kinsim(dir, {"run", "g.eqn", "--to", "1", "--every", "1", "--species", c.species});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.substr(0, o.out.find('\n')), c.header) << c.species;
  }
  const auto none = kinsim(dir, {"run", "g.eqn", "--to", "1", "--species", "Q*", "--out", "new.csv"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "kinsim: --species: no species of the mechanism matches 'Q*'\n");
  EXPECT_FALSE(fs::exists(dir / "new.csv"));
}

TEST(Cli, CheckListsTheRateLawsTheRatesCallInTheTablesOrder) {
  const auto dir = fresh_dir("check_laws");
  write(dir / "l.eqn", "#EQUATIONS\nA = B : arr2(1, 10, TEMP) * EXP(0) ;\nB = C : LOG10(100) ;\nC = A : ARR2(1, 1, 300) ;\n");
  const auto o = kinsim(dir, {"check", "l.eqn"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(o.out.ends_with("\nrate laws: EXP(x), LOG10(x), ARR2(A, B, TEMP)\n"
                              "memory: dense Jacobian and LU, 2 x 3^2 doubles = 0.1 KiB\n"
                              "pattern: 6 non-zeros of 3^2, 7 in the sparse LU after ordering, 2 updates a factorisation\n"))
      << o.out;
  // KPP 2's two-argument ARR2 is said as the form it is, beside the other.
  write(dir / "kpp2.eqn", "#EQUATIONS\nA = B : ARR2(1.0e-12, 500) ;\n");
  const auto kpp2 = kinsim(dir, {"check", "kpp2.eqn"});
  EXPECT_EQ(kpp2.status, 0) << kpp2.err;
  EXPECT_NE(kpp2.out.find("\nrate laws: ARR2(A0, B0)\n"), std::string::npos) << kpp2.out;
  write(dir / "both.eqn", "#EQUATIONS\nA = B : ARR2(1.0e-12, 500) ;\nB = A : ARR2(1, 10, TEMP) ;\n");
  const auto both = kinsim(dir, {"check", "both.eqn"});
  EXPECT_NE(both.out.find("\nrate laws: ARR2(A, B, TEMP), ARR2(A0, B0)\n"), std::string::npos) << both.out;
}

// The table: header, one row per output time, every number the shortest
// text that reads back as the double the run computed.
TEST(Cli, TheTableIsShortestRoundTripCsv) {
  const auto dir = fresh_dir("table");
  const auto o = kinsim(dir, {"run", example("robertson"), "--to", "1e3", "--log", "2", "--first", "0.01",
                              "--rtol", "1e-8", "--atol", "1e-14,B=1e-16", "--out", "r.csv"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "");
  const auto rows = lines(cli_test::slurp(dir / "r.csv"));
  ASSERT_EQ(rows.size(), 1u + 1u + 11u);  // header, t0, 0.01 .. 1e3 by half decades
  EXPECT_EQ(rows[0], "time,A,B,C");
  EXPECT_EQ(rows[1], "0,1,0,0");
  EXPECT_EQ(rows[2].substr(0, 5), "0.01,");
  EXPECT_EQ(rows.back().substr(0, 5), "1000,");
  for (std::size_t r = 1; r < rows.size(); ++r) {
    std::size_t start = 0;
    int fields = 0;
    for (;;) {
      const std::size_t comma = rows[r].find(',', start);
      const std::string field = rows[r].substr(start, comma - start);
      double v = 0;
      std::from_chars(field.data(), field.data() + field.size(), v);
      char again[32];
      const auto end = std::to_chars(again, again + 32, v).ptr;
      EXPECT_EQ(std::string(again, end), field) << "row " << r;
      ++fields;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    EXPECT_EQ(fields, 4);
  }
  for (const char* part : {"steps ", "rejected", "evaluations ", "wall time ", "conserved    A + B + C = 1, largest relative drift"})
    EXPECT_NE(o.err.find(part), std::string::npos) << part << "\n" << o.err;
}

TEST(Cli, SpeciesChooseTheColumnsAndEveryGivesEvenTimes) {
  const auto dir = fresh_dir("columns");
  const auto o = kinsim(dir, {"run", example("kinsim"), "--from", "1", "--to", "2", "--every", "0.25", "--species", "C,A"});
  ASSERT_EQ(o.status, 0) << o.err;
  const auto rows = lines(o.out);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], "time,C,A");
  const char* times[] = {"1", "1.25", "1.5", "1.75", "2"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rows[static_cast<std::size_t>(i) + 1].substr(0, rows[static_cast<std::size_t>(i) + 1].find(',')), times[i]);
}

// A' = -A^0.5 / 2 from A = 1: A = (1 - t/4)^2 reaches zero at t = 4, where
// the half order leaves no step the solver can take. The solver's message,
// the time reached, status 3, and every row before it kept whole.
TEST(Cli, AFailedIntegrationEndsWithStatusThreeAndKeepsTheRows) {
  const auto dir = fresh_dir("failure");
  write(dir / "root.eqn", "#EQUATIONS\n0.5 A = B : 1 ;\n#INITVALUES\nA = 1 ;\n");
  const auto o = kinsim(dir, {"run", "root.eqn", "--to", "5", "--every", "0.5", "--out", "r.csv"});
  EXPECT_EQ(o.status, 3) << o.err;
  const std::string last = lines(o.err).back();
  const std::string head = "kinsim: integration failed at t = ";
  ASSERT_EQ(last.rfind(head, 0), 0u) << last;
  const double reached = std::stod(last.substr(head.size()));
  EXPECT_GT(reached, 3.9);
  EXPECT_LE(reached, 4.0);
  EXPECT_NE(last.find("; 8 rows kept"), std::string::npos) << last;
  const auto rows = lines(cli_test::slurp(dir / "r.csv"));
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[1], "0,1,0");
  EXPECT_EQ(rows[8].substr(0, 4), "3.5,");
  EXPECT_NEAR(std::stod(rows[8].substr(4)), 0.015625, 1e-6);  // (1 - 3.5/4)^2
}

// E5 as a mechanism: at rtol 1e-10 the stage solves' rounding is a part of
// the tolerance (its invariant Y2 - Y3 - Y4 = 0 broken by the solves), so
// they are refined and the summary says so; at rtol 1e-4 they are not.
TEST(Cli, TheSummarySaysWhenTheSolvesWereRefined) {
  const auto dir = fresh_dir("refined");
  write(dir / "e5.eqn",
        "#EQUATIONS\n<R1> Y1 = Y2 + Y3 : 7.89D-10 ;\n<R2> Y1 + Y3 = Y4 : 1.1D7 ;\n"
        "<R3> Y2 + Y3 = IGNORE : 1.13D9 ;\n<R4> Y4 = Y3 : 1.13D3 ;\n#INITVALUES\nY1 = 1.76D-3 ;\n");
  const std::string said = "solves       refined in long double";
  const auto tight = kinsim(dir, {"run", "e5.eqn", "--to", "1e13", "--rtol", "1e-10", "--atol", "1e-24", "--out", "t.csv"});
  EXPECT_EQ(tight.status, 0) << tight.err;
  EXPECT_NE(tight.err.find(said), std::string::npos) << tight.err;
  const auto loose = kinsim(dir, {"run", "e5.eqn", "--to", "1e13", "--rtol", "1e-4", "--atol", "1e-24", "--out", "l.csv"});
  EXPECT_EQ(loose.status, 0) << loose.err;
  EXPECT_EQ(loose.err.find(said), std::string::npos) << loose.err;
}

TEST(Cli, WithoutArgumentsTheBuiltInRunIsUnchanged) {
  // The built-in run's bytes are the golden tests' concern; here only that
  // an empty argument list does not reach the mechanism tool.
  const auto dir = fresh_dir("no_arguments");
  const auto o = kinsim(dir, {});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("NORMAL COMPLETION"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "difdat.txt"));
}

}  // namespace
