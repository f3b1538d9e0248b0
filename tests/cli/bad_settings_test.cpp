// Tolerances the settings check refuses: kinsim run and kinsim sweep stop
// with status 2 and the check's message before they create or truncate a
// file, where the solver would otherwise have refused them later (status
// 3, with a table already begun).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command_runner.hpp"

namespace {

using cli_test::example;
using cli_test::kinsim;
namespace fs = std::filesystem;

TEST(CliSettings, BadTolerancesAreStatusTwoAndCreateNothing) {
  const auto dir = cli_test::fresh_dir("bad_settings");
  {
    std::ofstream kept(dir / "kept.csv", std::ios::binary);
    kept << "rows of an earlier run\n";
  }
  const std::string mechanism = example("kinsim");
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const Case cases[] = {
      {{"--atol", "0"}, "kinsim: atol must be positive and finite, found 0\n"},
      {{"--atol", "-1e-9"}, "kinsim: atol must be positive and finite, found -1e-09\n"},
      {{"--atol", "A=0"}, "kinsim: atol for 'A' must be positive and finite, found 0\n"},
      {{"--atol", "1e-10,C=0"}, "kinsim: atol for 'C' must be positive and finite, found 0\n"},
      {{"--rtol", "0"}, "kinsim: rtol must be in (0, 1), found 0\n"},
      {{"--rtol", "1e-20"}, "kinsim: rtol must be at least 2.22045e-14, found 1e-20\n"},
      {{"--scale", "x*=2"}, "kinsim: multiplier for 'x*': no reaction's tag matches it\n"},
      {{"--scale", "k1=-1"}, "kinsim: multiplier for 'k1' must be finite and not negative, found -1\n"},
  };
  for (const char* command : {"run", "sweep"}) {
    for (const Case& c : cases) {
      for (const char* out : {"new.csv", "kept.csv"}) {
        std::vector<std::string> args = {command, mechanism, "--to", "1", "--out", out};
        if (std::string(command) == "sweep") args.insert(args.end(), {"--vary", "TEMP=290:300:2"});
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto o = kinsim(dir, args);
        const std::string what = std::string(command) + " " + c.options.back() + " > " + out;
        EXPECT_EQ(o.status, 2) << what;
        EXPECT_EQ(o.err, c.message) << what;
        EXPECT_EQ(o.out, "") << what;
        EXPECT_FALSE(fs::exists(dir / "new.csv")) << what;
        EXPECT_EQ(cli_test::slurp(dir / "kept.csv"), "rows of an earlier run\n") << what;
      }
    }
  }
}

}  // namespace

namespace {

TEST(CliSettings, ABadLinearStorageIsStatusTwoAndCreatesNothing) {
  const auto dir = cli_test::fresh_dir("bad_linear");
  const std::string mechanism = example("kinsim");
  for (const char* command : {"run", "sweep", "check"}) {
    for (const char* value : {"bnd", "", "automatic", "SPARSE"}) {
      std::vector<std::string> args = {command, mechanism, "--linear", value};
      if (std::string(command) != "check") args.insert(args.end(), {"--to", "1", "--out", "new.csv"});
      if (std::string(command) == "sweep") args.insert(args.end(), {"--vary", "TEMP=290:300:2"});
      const auto o = kinsim(dir, args);
      const std::string what = std::string(command) + " --linear '" + value + "'";
      EXPECT_EQ(o.status, 2) << what;
      EXPECT_TRUE(o.err.starts_with("kinsim: --linear: '" + std::string(value) +
                                    "' is not dense, band, sparse or auto\n"))
          << what << ": " << o.err;
      EXPECT_EQ(o.out, "") << what;
      EXPECT_FALSE(fs::exists(dir / "new.csv")) << what;
    }
  }
}

// The storage asked for is the one the run's summary names; auto, for a
// small mechanism, is the dense run to the bit.
TEST(CliSettings, TheSummaryNamesTheStorageOfTheRun) {
  const auto dir = cli_test::fresh_dir("linear_summary");
  const std::string mechanism = example("kinsim");
  std::string dense_table;
  for (const char* value : {"dense", "band", "sparse", "auto"}) {
    const auto o = kinsim(dir, {"run", mechanism, "--to", "10", "--every", "10", "--linear", value});
    EXPECT_EQ(o.status, 0) << value << ": " << o.err;
    const std::string named = std::string(value) == "auto" ? "dense" : value;
    EXPECT_NE(o.err.find("\nlinear       " + named + " Jacobian and LU\n"), std::string::npos) << value << ": " << o.err;
    if (named == "dense") {
      if (dense_table.empty()) dense_table = o.out;
      EXPECT_EQ(o.out, dense_table) << value;  // auto is the dense run, bit for bit
    }
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 3) << value;
  }
}

}  // namespace
