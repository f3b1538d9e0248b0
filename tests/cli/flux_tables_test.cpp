// kinsim run --rates and --budget SPECIES: the tables beside --out, checked
// against the mechanism's rate law worked out from the run's own rows
// (kinsim.eqn: A = B at 0.2, B = A at 5.7e6, B = C at 2.8e7, first order),
// a budget's terms against its net column, the derivative, to rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "command_runner.hpp"

namespace {

using cli_test::example;
using cli_test::kinsim;
namespace fs = std::filesystem;

struct Csv {
  std::vector<std::string> header;
  std::vector<std::vector<double>> rows;
};

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
    out.push_back(line.substr(start, comma - start));
  out.push_back(line.substr(start));
  return out;
}

Csv read(const fs::path& path) {
  Csv csv;
  for (const std::string& line : cli_test::lines(cli_test::slurp(path))) {
    if (line.starts_with("#")) continue;
    if (csv.header.empty()) {
      csv.header = fields(line);
      continue;
    }
    std::vector<double>& row = csv.rows.emplace_back();
    for (const std::string& f : fields(line)) row.push_back(std::stod(f));
  }
  return csv;
}

TEST(CliFluxTables, RatesAreTheRateLawAtEachRowAndABudgetSumsToItsDerivative) {
  const auto dir = cli_test::fresh_dir("flux_tables");
  // --scale reaches the rates as it reaches the run
  const auto o = kinsim(dir, {"run", example("kinsim"), "--to", "1", "--every", "0.125", "--out", "run.csv", "--rates",
                              "--budget", "A", "--budget", "B", "--scale", "k1=2"});
  ASSERT_EQ(o.status, 0) << o.err;
  const Csv states = read(dir / "run.csv"), rates = read(dir / "run.rates.csv");
  const Csv budget_a = read(dir / "run.budget-A.csv"), budget_b = read(dir / "run.budget-B.csv");
  EXPECT_EQ(rates.header, (std::vector<std::string>{"time", "k1", "k2", "k3"}));
  EXPECT_EQ(budget_a.header, (std::vector<std::string>{"time", "k1", "k2", "net"}));
  EXPECT_EQ(budget_b.header, (std::vector<std::string>{"time", "k1", "k2", "k3", "net"}));
  ASSERT_EQ(states.rows.size(), 9u);
  ASSERT_EQ(rates.rows.size(), states.rows.size());
  for (std::size_t i = 0; i < states.rows.size(); ++i) {
    const double t = states.rows[i][0], a = states.rows[i][1], b = states.rows[i][2];
    EXPECT_EQ(rates.rows[i][0], t);
    EXPECT_DOUBLE_EQ(rates.rows[i][1], 0.4 * a) << t;  // 0.2 scaled by 2
    EXPECT_DOUBLE_EQ(rates.rows[i][2], 5.7e6 * b) << t;
    EXPECT_DOUBLE_EQ(rates.rows[i][3], 2.8e7 * b) << t;
    const std::vector<double>& ra = budget_a.rows[i];
    EXPECT_DOUBLE_EQ(ra[1], -0.4 * a) << t;
    EXPECT_DOUBLE_EQ(ra[2], 5.7e6 * b) << t;
    const std::vector<double>& rb = budget_b.rows[i];
    EXPECT_DOUBLE_EQ(rb[1], 0.4 * a) << t;
    EXPECT_DOUBLE_EQ(rb[3], -2.8e7 * b) << t;
    // the terms sum to the derivative, to the rounding of their sum
    for (const std::vector<double>* row : {&ra, &rb}) {
      double sum = 0, scale = 0;
      for (std::size_t c = 1; c + 1 < row->size(); ++c) {
        sum += (*row)[c];
        scale += std::fabs((*row)[c]);
      }
      EXPECT_NEAR(sum, row->back(), 8 * 2.2e-16 * scale) << t;
    }
  }
}

TEST(CliFluxTables, WithoutAFileOrWithABadSpeciesNothingIsWritten) {
  const auto dir = cli_test::fresh_dir("flux_tables_bad");
  const struct {
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {{"--rates"}, "kinsim: --rates writes its table beside the --out file: give --out FILE\n"},
      {{"--out", "r.csv", "--budget", "Q"}, "kinsim: --budget: the mechanism has no variable species 'Q'\n"},
      {{"--out", "r.csv", "--budget", "../A"}, "kinsim: --budget: the mechanism has no variable species '../A'\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"run", example("kinsim"), "--to", "1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto o = kinsim(dir, args);
    EXPECT_EQ(o.status, 2) << c.message;
    EXPECT_EQ(o.err, c.message);
    EXPECT_TRUE(fs::is_empty(dir)) << c.message;
  }
}

}  // namespace
