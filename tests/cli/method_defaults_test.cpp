// The method and the tolerances a run takes: --method by the solver's own
// names, the method the summary and a sweep's settings name being the one
// that ran, and the absolute tolerance a file's units call for, stated with
// its reason by check and the summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_runner.hpp"

namespace {

using cli_test::fresh_dir;
using cli_test::kinsim;
using cli_test::write;
using Args = std::vector<std::string>;

// The summary's line that starts with `label` ("steps", "method"), without its label.
std::string summary_line(const std::string& err, const std::string& label) {
  const std::size_t at = err.find(label + " ");
  if (at == std::string::npos || (at > 0 && err[at - 1] != '\n')) return "(no " + label + " line)";
  const std::size_t start = err.find_first_not_of(' ', at + label.size());
  return err.substr(start, err.find('\n', start) - start);
}

const std::string POLLU = std::string(MECHANISMS_DIR) + "/pollu.eqn";

TEST(MethodOption, ANameTheSolverLacksIsRefusedWithTheNamesItHas) {
  const auto dir = fresh_dir("method_bad_name");
  for (const Args& args : {Args{"run", POLLU, "--to", "1", "--method", "rodas3", "--out", "t.csv"},
                           Args{"sweep", POLLU, "--to", "1", "--vary", "TEMP=290:300:2", "--method", "rodas3",
                                "--out", "t.csv"}}) {
    const auto refused = kinsim(dir, args);
    EXPECT_EQ(refused.status, 2) << args[0];
    EXPECT_NE(refused.err.find("kinsim: --method: 'rodas3' is not rodas5p, rodas4, "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(" or auto\n"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "t.csv")) << args[0];
  }
}

// Each method's own run gives its counts and its table; auto's run at a
// loose and a tight rtol is the method it names, count for count and bit
// for bit.
TEST(MethodOption, TheSummaryNamesTheMethodThatRan) {
  const auto dir = fresh_dir("method_named");
  struct Run {
    std::string method, rtol;
    std::string out = {}, err = {};
  };
  std::vector<Run> runs = {{"rodas4", "1e-3"}, {"rodas5p", "1e-3"}, {"kaps_rentrop", "1e-3"},
                           {"auto", "1e-3"},   {"rodas5p", "1e-8"}, {"auto", "1e-8"}};
  for (Run& r : runs) {
    const auto o = kinsim(dir, {"run", POLLU, "--to", "60", "--rtol", r.rtol, "--method", r.method});
    ASSERT_EQ(o.status, 0) << o.err;
    r.out = o.out;
    r.err = o.err;
  }
  EXPECT_EQ(summary_line(runs[0].err, "method"), "rodas4");
  EXPECT_EQ(summary_line(runs[1].err, "method"), "rodas5p");
  EXPECT_EQ(summary_line(runs[2].err, "method"), "kaps_rentrop");
  EXPECT_NE(summary_line(runs[0].err, "steps"), summary_line(runs[1].err, "steps"));
  EXPECT_NE(summary_line(runs[1].err, "steps"), summary_line(runs[2].err, "steps"));
  EXPECT_EQ(summary_line(runs[3].err, "method"), "rodas4 (auto: chosen for rtol 0.001)");
  EXPECT_EQ(summary_line(runs[3].err, "steps"), summary_line(runs[0].err, "steps"));
  EXPECT_EQ(runs[3].out, runs[0].out);
  EXPECT_EQ(summary_line(runs[5].err, "method"), "rodas5p (auto: chosen for rtol 1e-08)");
  EXPECT_EQ(summary_line(runs[5].err, "steps"), summary_line(runs[4].err, "steps"));
  EXPECT_EQ(runs[5].out, runs[4].out);
}

// A sweep's settings name the method its cases ran; auto over a varied
// rtol that chose two stays "automatic".
TEST(MethodOption, ASweepsSettingsNameTheMethodItsCasesRan) {
  const auto dir = fresh_dir("method_sweep");
  struct Case {
    Args extra;
    const char* recorded;
  };
  for (const Case& c : {Case{{"--method", "auto", "--rtol", "1e-3"}, "\"method\": \"rodas4\""},
                        Case{{"--method", "auto", "--rtol", "1e-8"}, "\"method\": \"rodas5p\""},
                        Case{{"--method", "kaps_rentrop"}, "\"method\": \"kaps_rentrop\""},
                        Case{{}, "\"method\": \"rodas5p\""}}) {
    Args args = {"sweep", POLLU, "--to", "1", "--vary", "TEMP=290:300:2"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto o = kinsim(dir, args);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(c.recorded), std::string::npos) << c.recorded << "\n" << o.out.substr(0, 400);
  }
  const auto both = kinsim(dir, {"sweep", POLLU, "--to", "1", "--vary", "rtol=1e-3:1e-8:2:log", "--method", "auto"});
  ASSERT_EQ(both.status, 0) << both.err;
  EXPECT_NE(both.out.find("\"method\": \"automatic\""), std::string::npos) << both.out.substr(0, 400);
}

// A + M -> B, B -> A with the air density given one way or another, and
// the same without: the first four are in molecules cm-3.
TEST(Defaults, TheAtolFollowsTheFilesUnitsAndCheckAndTheSummarySayWhy) {
  const auto dir = fresh_dir("atol_default");
  const std::string equations = "<R2> B = A : 1e-2 ;\n";
  struct File {
    const char* name;
    std::string text;
    const char* atol;
    const char* reason;
  };
  const File files[] = {
      {"m.eqn", "#DEFVAR\nA = IGNORE ;\nB = IGNORE ;\n#DEFFIX\nM = IGNORE ;\n#EQUATIONS\n<R1> A + M = B : 1e-21 ;\n" + equations +
                    "#INITVALUES\nA = 1e12 ;\nM = 2.5e19 ;\n",
       "1", "the file is in molecules cm-3 (its fixed species M)"},
      {"air.eqn", "#DEFVAR\nA = IGNORE ;\nB = IGNORE ;\n#DEFFIX\nAIR = IGNORE ;\n#EQUATIONS\n<R1> A + AIR = B : 1e-21 ;\n" + equations +
                      "#INITVALUES\nA = 1e12 ;\nAIR = 2.5e19 ;\n",
       "1", "the file is in molecules cm-3 (its fixed species AIR)"},
      {"cfactor.eqn", "#EQUATIONS\n<R1> A = B : 2.5e-2 ;\n" + equations + "#INITVALUES\nCFACTOR = 2.5e10 ;\nA = 40 ;\n",
       "1", "the file is in molecules cm-3 (its CFACTOR 2.5e+10)"},
      {"reads.eqn", "#EQUATIONS\n<R1> A = B : 1e-21 * M ;\n" + equations + "#INITVALUES\nA = 1e12 ;\n", "1",
       "the file is in molecules cm-3 (its rates read M)"},
      {"plain.eqn", "#EQUATIONS\n<R1> A = B : 2.5e-2 ;\n" + equations + "#INITVALUES\nA = 1 ;\n", "1e-12",
       "the file states no air density (its units are its own)"},
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    write(dir / f.name, f.text);
    const auto check = kinsim(dir, {"check", f.name});
    ASSERT_EQ(check.status, 0) << check.err;
    EXPECT_NE(check.out.find(std::string("\ndefaults: atol ") + f.atol + " since " + f.reason + "; rtol 1e-06; "),
              std::string::npos)
        << check.out;
    const Args run = {"run", f.name, "--to", "1000", "--rtol", "1e-3"};
    const auto by_default = kinsim(dir, run);
    ASSERT_EQ(by_default.status, 0) << by_default.err;
    EXPECT_EQ(summary_line(by_default.err, "tolerance"),
              std::string("rtol 0.001, atol ") + f.atol + " by default, since " + f.reason);
    // The atol stated is the one the run used: the same run given it is the same bits.
    Args given = run;
    given.insert(given.end(), {"--atol", f.atol});
    const auto as_given = kinsim(dir, given);
    EXPECT_EQ(as_given.out, by_default.out);
    EXPECT_EQ(summary_line(as_given.err, "steps"), summary_line(by_default.err, "steps"));
    EXPECT_EQ(summary_line(as_given.err, "tolerance"), std::string("rtol 0.001, atol ") + f.atol + " as given");
  }
  // And atol matters here: the old default takes another path.
  const auto tight = kinsim(dir, {"run", "m.eqn", "--to", "1000", "--rtol", "1e-3", "--atol", "1e-12"});
  const auto loose = kinsim(dir, {"run", "m.eqn", "--to", "1000", "--rtol", "1e-3"});
  EXPECT_NE(tight.out, loose.out);
}

}  // namespace
