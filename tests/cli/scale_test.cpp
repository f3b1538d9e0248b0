// --scale TAG=F on kinsim run and kinsim sweep, and sweep's --vary
// scale:TAG: a factor on the coefficients of the reactions a tag or glob
// names. Checked against the coefficient multiplied by hand with --rate
// (a factor of 2 rounds as nothing else does: the same bits), and the
// sweep's cases against single runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_runner.hpp"

namespace {

using cli_test::example;
using cli_test::kinsim;

// The table's rows of a run, without the comment lines.
std::vector<std::string> rows(const cli_test::Outcome& o) {
  std::vector<std::string> out;
  for (const std::string& line : cli_test::lines(o.out))
    if (!line.starts_with("#")) out.push_back(line);
  return out;
}

// In a directory of the test's own (dir): tests run side by side.
std::vector<std::string> run(const std::string& dir_name, const std::vector<std::string>& options) {
  const auto dir = cli_test::fresh_dir(dir_name);
  std::vector<std::string> args = {"run", example("kinsim"), "--to", "1", "--every", "0.25"};
  args.insert(args.end(), options.begin(), options.end());
  const auto o = kinsim(dir, args);
  EXPECT_EQ(o.status, 0) << o.err;
  return rows(o);
}

TEST(CliScale, AFactorIsTheCoefficientMultipliedByHand) {
  const auto plain = run("scale", {});
  // k1 is 0.2 in the file: twice it is 0.4 to the bit.
  EXPECT_EQ(run("scale", {"--scale", "k1=2"}), run("scale", {"--rate", "k1=0.4"}));
  EXPECT_NE(run("scale", {"--scale", "k1=2"}), plain);
  EXPECT_EQ(run("scale", {"--scale", "k*=1"}), plain);
  // the later entry wins where two match
  EXPECT_EQ(run("scale", {"--scale", "k*=3,k1=2", "--scale", "k2=1,k3=1"}), run("scale", {"--rate", "k1=0.4"}));
}

TEST(CliScale, ASweepOfAFactorRunsEachCaseAsARunWithIt) {
  const auto dir = cli_test::fresh_dir("scale_sweep");
  const auto o = kinsim(dir, {"sweep", example("kinsim"), "--to", "1", "--every", "0.25", "--vary", "scale:k*=0.5:2:2",
                              "--scale", "k1=3", "--threads", "2"});
  ASSERT_EQ(o.status, 0) << o.err;
  const auto table = rows(o);
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table[0], "case,scale:k*,status,message,time,A,B,C");
  // --vary's factor is the case's, after --scale's: it wins on k1 too
  for (const auto& [prefix, factor] : {std::pair{"0,0.5,success,,", "0.5"}, std::pair{"1,2,success,,", "2"}}) {
    std::vector<std::string> cases;
    for (const std::string& line : table)
      if (line.starts_with(prefix)) cases.push_back(line.substr(std::string(prefix).size()));
    auto single = run("scale_sweep_single", {"--scale", std::string("k*=") + factor});
    single.erase(single.begin());  // its header
    EXPECT_EQ(cases, single) << factor;
  }
  EXPECT_NE(o.out.find("\"multipliers\": [[\"k1\", 3]]"), std::string::npos) << o.out;
}

}  // namespace
