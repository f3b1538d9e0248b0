// kinsim sensitivity end to end on A -> B, whose sensitivities have a
// closed form (d ln A / d ln k = -k t, d ln A / d ln A0 = 1): the ranking
// it prints, the table it writes at every output time, run's options taken
// as run takes them, and the input it refuses before anything is written.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "command_runner.hpp"

namespace {

const char* const DECAY = "#EQUATIONS\n<D> A = B : 0.3 ;\n<U> B = C : 0.01 ;\n#INITVALUES\nA = 2 ;\nB = 0.5 ;\n";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The number after the first comma of a "name,value,..." line.
double value_of(const std::string& line) { return std::stod(line.substr(line.find(',') + 1)); }

TEST(SensitivityCommand, RanksTheParametersOfDecayByTheirClosedForm) {
  const auto dir = cli_test::fresh_dir("sensitivity_rank");
  std::ofstream(dir / "decay.eqn") << DECAY;
  struct Case {
    std::vector<std::string> extra;
    double k;  // of D, as the options leave it
  };
  for (const Case& c : {Case{{}, 0.3}, Case{{"--rate", "D=0.6"}, 0.6}}) {
    std::vector<std::string> args{"sensitivity", "decay.eqn", "--of", "A", "--at", "5", "--wrt", "all",
                                  "--rtol", "1e-10", "--atol", "1e-14"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto o = cli_test::kinsim(dir, args);
    ASSERT_EQ(o.status, 0) << o.err;
    const auto out = lines(o.out);
    ASSERT_GE(out.size(), 4u) << o.out;
    EXPECT_EQ(out[0], "# d ln A / d ln p at t = 5");
    EXPECT_EQ(out[1], "parameter,sensitivity,equation");
    // -k t first when k t > 1, then A's own initial value; U and B's none.
    const bool decay_first = c.k * 5 > 1;
    const std::string& d = decay_first ? out[2] : out[3];
    const std::string& init = decay_first ? out[3] : out[2];
    EXPECT_EQ(d.substr(0, 2), "D,") << o.out;
    EXPECT_NEAR(value_of(d), -c.k * 5, 1e-8) << o.out;
    EXPECT_EQ(d.substr(d.rfind(',') + 1), "A = B");
    EXPECT_EQ(init.substr(0, 8), "init(A),") << o.out;
    EXPECT_NEAR(value_of(init), 1.0, 1e-9);
    EXPECT_EQ(value_of(out[4]), 0.0) << o.out;
  }
}

TEST(SensitivityCommand, WritesTheTableAtEveryOutputTime) {
  const auto dir = cli_test::fresh_dir("sensitivity_series");
  std::ofstream(dir / "decay.eqn") << DECAY;
  const auto o = cli_test::kinsim(dir, {"sensitivity", "decay.eqn", "--of", "A", "--wrt", "D,U", "--to", "4",
                                        "--every", "1", "--series", "--out", "s.csv", "--rtol", "1e-10", "--atol",
                                        "1e-14"});
  ASSERT_EQ(o.status, 0) << o.err;
  const auto rows = lines(cli_test::slurp(dir / "s.csv"));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], "time,D,U");
  for (std::size_t r = 1; r < rows.size(); ++r) {
    std::istringstream fields(rows[r]);
    std::string t, d, u;
    std::getline(fields, t, ',');
    std::getline(fields, d, ',');
    std::getline(fields, u, ',');
    EXPECT_EQ(std::stod(t), static_cast<double>(r - 1));
    EXPECT_NEAR(std::stod(d), -0.3 * std::stod(t), 1e-8) << rows[r];
    EXPECT_EQ(std::stod(u), 0.0) << rows[r];
  }
}

TEST(SensitivityCommand, RefusesBadInputBeforeWritingAnything) {
  const auto dir = cli_test::fresh_dir("sensitivity_refused");
  std::ofstream(dir / "decay.eqn") << DECAY;
  struct Case {
    std::vector<std::string> args;
    std::string message;
    bool out = true;  // with --out t.csv
  };
  const std::vector<Case> cases{
      {{"--of", "Q", "--to", "1"}, "--of: the mechanism has no variable species 'Q'"},
      {{"--to", "1"}, "sensitivity needs --of SPECIES"},
      {{"--of", "A", "--at", "1", "--integral"}, "give --at or --integral, not both"},
      {{"--of", "A", "--to", "1", "--wrt", "D,X9"}, "--wrt: no reaction tagged <X9>"},
      {{"--of", "A", "--to", "1", "--series"}, "--series writes the table: give --out FILE", false},
      {{"--of", "A", "--to", "1", "--plot", "p.png"}, "--plot is kinsim run's"},
      {{"--of", "A", "--to", "1", "--rtol", "2"}, "rtol"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"sensitivity", "decay.eqn"};
    if (c.out) args.insert(args.end(), {"--out", "t.csv"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto o = cli_test::kinsim(dir, args);
    EXPECT_EQ(o.status, 2) << c.message;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "t.csv")) << c.message;
  }
}

}  // namespace
