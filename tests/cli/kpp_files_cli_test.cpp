// kinsim check|run on KPP's files as the command line meets them: --strict,
// where #INCLUDE looks (--include-dir, KINSIM_MECH_PATH), the file's run
// defaults, a .def with the built-in atoms, and diagnostics that name the
// included file the text is in.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command_runner.hpp"

namespace {

using cli_test::fresh_dir;
using cli_test::kinsim;
using cli_test::Shell;
using cli_test::lines;
using cli_test::write;
namespace fs = std::filesystem;

// Runs check on the same files with and without --strict. The warning text stays the same in both;
// what changes is the exit status, 2 instead of 0, and a closing remark on standard error.
TEST(KppCommandLine, StrictMakesEveryWarningAnError) {
  const std::string clean = "#EQUATIONS\nA = B : 1 ;\n#INITVALUES\nA = 1 ;\n";
  const std::string twice = "#EQUATIONS\nA = B : 1 ;\n#INITVALUES\nA = 1 ;\nA = 2 ;\n";
  const std::string unbalanced = "#INCLUDE atoms\n#DEFVAR\nO = O ;\nO2 = O + O ;\n#CHECK O ;\n"
                                 "#EQUATIONS\nO = O2 : 1 ;\n#INITVALUES\nO = 1 ;\n";
  // #CHECKALL: every atom of #ATOMS; one reaction of two does not balance.
  const std::string one_of_all = "#INCLUDE atoms\n#DEFVAR\nO = O ;\nO2 = O + O ;\n#CHECKALL\n"
                                 "#EQUATIONS\nO2 = O + O : 1 ;\nO = O2 : 1 ;\n#INITVALUES\nO2 = 1 ;\n";
  struct Case {
    const char* what;
    std::string file;
    bool strict;
    int status;
    std::string err;  // what standard error starts with
  };
  const std::vector<Case> cases = {
      {"no warning, strict", clean, true, 0, ""},
      {"no warning", clean, false, 0, ""},
      {"a warning, strict", twice, true, 2, "m.eqn:5:1: warning: initial value of 'A' is set again"},
      {"a warning", twice, false, 0, "m.eqn:5:1: warning: initial value of 'A' is set again"},
      {"mass balance, strict", unbalanced, true, 2, "m.eqn:7:1: warning: "},
      {"mass balance", unbalanced, false, 0, "m.eqn:7:1: warning: "},
      {"every atom's balance, strict", one_of_all, true, 2,
       "m.eqn:8:1: warning: reaction does not balance (products - reactants): O +1\n"},
      {"every atom's balance", one_of_all, false, 0,
       "m.eqn:8:1: warning: reaction does not balance (products - reactants): O +1\n"},
  };
  // The directory is made anew for each case, so m.eqn is the one file check can find there.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto dir = fresh_dir("kpp_strict");
    write(dir / "m.eqn", c.file);
    std::vector<std::string> args = {"check", "m.eqn"};
    if (c.strict) args.push_back("--strict");
    const auto o = kinsim(dir, args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_TRUE(o.err.starts_with(c.err)) << o.err;
    // Text of any kind starts with the empty string, so the check above proves nothing for a file
    // without warnings. Here standard error has to be empty.
    if (c.err.empty()) {
      EXPECT_EQ(o.err, "");
    }
    // The remark has to appear exactly when the status is 2, so a plain warning must not mention
    // it.
    EXPECT_EQ(o.err.find("errors with --strict") != std::string::npos, c.status == 2) << o.err;
    // The report still goes to standard output when --strict turns the result into a failure.
    EXPECT_TRUE(o.out.starts_with("m.eqn: ")) << o.out;
  }
}

// main.eqn includes mid.eqn (in the second of two directories), which
// includes rates.eqn, next to it. Another rates.eqn in the first
// directory is never read: the including file's neighbour comes first.
TEST(KppCommandLine, IncludesAreFoundInTheIncludeDirsAndTheMechPath) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string path;  // KINSIM_MECH_PATH
    // Decides whether rates.eqn, the neighbour of mid.eqn, is written into two. The file mid.eqn
    // itself is there in all cases.
    bool mid_there;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"--include-dir, the second", {"--include-dir", "one", "--include-dir", "two"}, "", true, 0, ""},
      {"--include-dir=, the second", {"--include-dir=one", "--include-dir=two"}, "", true, 0, ""},
      {"KINSIM_MECH_PATH, the second", {}, "one:two", true, 0, ""},
      {"--include-dir before the path", {"--include-dir", "two"}, "one", true, 0, ""},
      {"the neighbour before --include-dir", {"--include-dir", "one", "--include-dir", "two"}, "", true, 0, ""},
      {"the neighbour before the path", {}, "one:two", true, 0, ""},
      {"not in the directories", {"--include-dir", "one"}, "", true, 2,
       "main.eqn:1:1: error: cannot find 'mid.eqn'"},
      {"an include of the include missing", {"--include-dir", "two"}, "", false, 2,
       "two/mid.eqn:2:1: error: cannot find 'rates.eqn' next to two/mid.eqn nor in the include directories, "
       "included from main.eqn:1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto dir = fresh_dir("kpp_include_dirs");
    fs::create_directories(dir / "one");
    write(dir / "main.eqn", "#INCLUDE mid.eqn\n#INITVALUES\nA = 1 ;\n");
    write(dir / "two" / "mid.eqn", "#EQUATIONS\n#INCLUDE rates.eqn\n");
    if (c.mid_there) write(dir / "two" / "rates.eqn", "A = B : 1 ;\n");
    // The decoy, with rate 5 instead of 1. It would satisfy the include too, so picking it by
    // mistake shows up as one/rates.eqn in the list of files, not as an error.
    write(dir / "one" / "rates.eqn", "A = B : 5 ;\n");
    std::vector<std::string> args = {"check", "main.eqn"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The variable is set even when the path is empty, so a value in the tester's own environment
    // cannot reach the run. The space at the end separates the assignment from the command after
    // it.
    std::string env = "KINSIM_MECH_PATH=";
    env.append(c.path).append(" ");
    const auto checked = kinsim(dir, args, Shell{.before = env});
    EXPECT_EQ(checked.status, c.status) << checked.err;
    if (c.err.empty())
      EXPECT_EQ(checked.err, "");
    else
      EXPECT_NE(checked.err.find(c.err), std::string::npos) << checked.err;
    if (c.status == 0) {
      // The files are listed in the order they are read, and two/rates.eqn in the list proves that
      // the neighbour won over the decoy.
      EXPECT_NE(checked.out.find("\nfiles: main.eqn two/mid.eqn two/rates.eqn\n"), std::string::npos) << checked.out;
    }
    // run reads them the same way; bad input creates nothing.
    args[0] = "run";
    // The options for the directories stay in args, so run searches the same places as check did.
    args.insert(args.end(), {"--to", "1", "--every", "1", "--out", "t.csv"});
    const auto ran = kinsim(dir, args, Shell{.before = env});
    EXPECT_EQ(ran.status, c.status) << ran.err;
    // The table exists only if the includes were resolved; a run refused with status 2 leaves no
    // t.csv behind.
    EXPECT_EQ(fs::exists(dir / "t.csv"), c.status == 0);
  }
}

// TEND = TSTART + 4*5.0 and DT = 5 from the file: check prints them, run
// without --to or --times takes them; with either, the command line's
// times stand alone (--to: 100 equal intervals).
TEST(KppCommandLine, TheFilesRunDefaultsArePrintedAndUsed) {
  const auto dir = fresh_dir("kpp_run_defaults");
  // TEND is an expression over TSTART: 0 + 4*5.0 = 20. The comment after the exclamation mark and
  // the bare point in 5. have to be accepted as well.
  write(dir / "d.eqn",
        "#INLINE F90_INIT\n  TSTART = 0\n  TEND = TSTART + 4*5.0  ! the end\n  DT = 5.\n  TEMP = 280\n#ENDINLINE\n"
        "#EQUATIONS\nA = B : 0.1 ;\n#INITVALUES\nA = 1 ;\n");
  const auto checked = kinsim(dir, {"check", "d.eqn"});
  ASSERT_EQ(checked.status, 0) << checked.err;
  EXPECT_NE(checked.out.find("\nrun defaults: --from 0, --to 20, --every 5, --temp 280\n"), std::string::npos) << checked.out;
  struct Case {
    std::vector<std::string> args;
    std::vector<double> times;
  };
  std::vector<double> hundred;  // --to 0.5: 100 equal intervals
  for (int i = 0; i <= 100; ++i) hundred.push_back(0.5 * i / 100);
  // With --every 10 the file's end of 20 still holds, giving 0, 10, 20. With --to 0.5 the file's
  // step of 5 is dropped, giving 101 times. With --times 1,2 a row for the start time 0 comes
  // first.
  const std::vector<Case> cases = {
      {{}, {0, 5, 10, 15, 20}},
      {{"--every", "10"}, {0, 10, 20}},
      {{"--to", "0.5"}, hundred},
      {{"--times", "1,2"}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    // The tolerances are much tighter than the 1e-8 allowed below, so the integration error does
    // not decide the comparison with the exact decay.
    std::vector<std::string> args = {"run", "d.eqn", "--rtol", "1e-10", "--atol", "1e-14"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto ran = kinsim(dir, args);
    ASSERT_EQ(ran.status, 0) << ran.err;
    const auto rows = lines(ran.out);
    // One line more than the times, for the header.
    ASSERT_EQ(rows.size(), c.times.size() + 1) << ran.out;
    EXPECT_EQ(rows[0], "time,A,B");
    for (std::size_t r = 0; r < c.times.size(); ++r) {
      double t = 0, a = 0;
      ASSERT_EQ(std::sscanf(rows[r + 1].c_str(), "%lf,%lf", &t, &a), 2) << rows[r + 1];
      // The allowance scales with the last time, 2e-14 for a run to 20, since the times may differ
      // from the exact ones by rounding.
      EXPECT_NEAR(t, c.times[r], 1e-15 * c.times.back()) << rows[r + 1];
      EXPECT_NEAR(a, std::exp(-0.1 * c.times[r]), 1e-8) << rows[r + 1];
    }
  }
}

// A .def that includes its species (with the built-in atoms) and
// equations: O3 + hv -> O + O2 at 0.25 s-1, O2 fixed.
TEST(KppCommandLine, ADefWithTheBuiltInAtomsRuns) {
  const auto dir = fresh_dir("kpp_def_run");
  write(dir / "toy.def", "#INCLUDE toy.spc\n#INCLUDE toy.eqn\n#LOOKATALL\n#INITVALUES\nO3 = 2 ;\nO2 = 5 ;\n"
                         "#INLINE F90_INIT\n  TSTART = 0\n  TEND = 4\n  DT = 1\n#ENDINLINE\n");
  // #CHECKALL together with --strict means that R1 has to balance: three O atoms stand on both
  // sides, and hv adds none.
  write(dir / "toy.spc", "#INCLUDE atoms\n#DEFVAR\nO3 = 3O ;\nO = O ;\n#DEFFIX\nO2 = 2O ;\n#CHECKALL\n");
  write(dir / "toy.eqn", "#EQUATIONS\n<R1> O3 + hv = O + O2 : 0.25 ;\n");
  const auto checked = kinsim(dir, {"check", "--strict", "toy.def"});
  ASSERT_EQ(checked.status, 0) << checked.err;
  // The built-in atoms come from no file on disk, so they appear under a name in angle brackets,
  // at the point where toy.spc includes them.
  EXPECT_NE(checked.out.find("\nfiles: toy.def toy.spc <built-in atoms> toy.eqn\n"), std::string::npos) << checked.out;
  const auto ran = kinsim(dir, {"run", "toy.def", "--rtol", "1e-10", "--atol", "1e-14", "--species", "O3,O,O2"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  const auto rows = lines(ran.out);
  // A header and five rows, for t = 0 to 4 in steps of 1, all taken from the F90_INIT block.
  ASSERT_EQ(rows.size(), 6u) << ran.out;
  EXPECT_EQ(rows[0], "time,O3,O,O2");
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const double t = static_cast<double>(r - 1);
    double o3 = 0, o = 0;
    // The time field is skipped and not counted, so two conversions mean that O3 and O were both
    // read.
    ASSERT_EQ(std::sscanf(rows[r].c_str(), "%*[^,],%lf,%lf", &o3, &o), 2) << rows[r];
    EXPECT_NEAR(o3, 2 * std::exp(-0.25 * t), 1e-8);
    // One O appears for each O3 lost, so the two add up to the initial 2.
    EXPECT_NEAR(o, 2 * (1 - std::exp(-0.25 * t)), 1e-8);
    // R1 produces O2, yet its column stays at 5 because the species is fixed.
    EXPECT_TRUE(rows[r].ends_with(",5")) << rows[r];
  }
}

// B -> C at 1e-3 (1 - TIME/100), in an included file: negative after
// TIME = 100, and the failure names the included file's line.
TEST(KppCommandLine, ARateThatGoesNegativeNamesTheIncludedFilesLine) {
  struct Case {
    const char* what;
    std::string main, included;
    std::string place;
  };
  const std::vector<Case> cases = {
      {"tagged, in the included file", "#INCLUDE lib/r.eqn\n#INITVALUES\nA = 1 ;\n",
       "#EQUATIONS\nA = B : 1e-3 ;\n\n<G> B = C : 1e-3*(1 - TIME/100) ;\n", "reaction <G> (lib/r.eqn:4)"},
      {"untagged, in the included file", "#INCLUDE lib/r.eqn\n#INITVALUES\nA = 1 ;\n",
       "#EQUATIONS\nA = B : 1e-3 ;\nB = C : 1e-3*(1 - TIME/100) ;\n", "reaction at lib/r.eqn:3"},
      {"in the main file after the include", "#INCLUDE lib/r.eqn\n\nB = C : 1e-3*(1 - TIME/100) ;\n#INITVALUES\nA = 1 ;\n",
       "#EQUATIONS\nA = B : 1e-3 ;\n", "reaction at main.eqn:3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto dir = fresh_dir("kpp_negative_rate");
    write(dir / "main.eqn", c.main);
    write(dir / "lib" / "r.eqn", c.included);
    // The end at 200 lies well past the change of sign: at TIME = 150 the coefficient is 1e-3*(1 -
    // 1.5) = -5e-4. The file itself is valid, so this is a failure during the run, with status 3
    // and not the 2 of bad input.
    const auto o = kinsim(dir, {"run", "main.eqn", "--to", "200", "--out", "t.csv"});
    EXPECT_EQ(o.status, 3) << o.err;
    const std::string expected = "rate coefficient of the " + c.place + " is ";
    EXPECT_NE(o.err.find(expected), std::string::npos) << o.err;
  }
}

}  // namespace
