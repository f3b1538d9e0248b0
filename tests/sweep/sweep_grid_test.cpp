// The pieces of kinsim sweep: the --vary grammar and its values, the order
// of the grid, and CSV quoting.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ensemble/mechanism_ensemble.hpp"
#include "mech/compiled.hpp"
#include "mech/parse.hpp"
#include "sweep_grid.hpp"
#include "sweep_table.hpp"

namespace {

const char* const TEXT =
    "#EQUATIONS\n"
    "<R1> A = B : 1.0 ;\n"
    "<B> B = C : 2.0 ;\n"
    "#INITVALUES\n"
    "A = 1.0 ;\n";

mech::Mechanism mechanism() { return *mech::parse(TEXT, "t.eqn").mechanism; }

TEST(SweepAxis, ValuesAndNames) {
  const auto m = mechanism();
  struct Row {
    const char* text;
    cli::SweepAxis::Kind kind;
    const char* column;
    std::vector<double> values;
  };
  using K = cli::SweepAxis::Kind;
  const Row rows[] = {
      {"TEMP=250:300:3", K::temperature, "TEMP", {250.0, 275.0, 300.0}},
      {"rtol=1e-4:1e-8:5:log", K::rtol, "rtol", {1e-4, 1e-4 * std::pow(1e-4, 0.25), 1e-6, 1e-4 * std::pow(1e-4, 0.75), 1e-8}},
      {"atol=1:1:1", K::atol, "atol", {1.0}},
      {"A=0:1:2", K::initial, "init:A", {0.0, 1.0}},
      {"R1=1.0D-3:2.0D-3:2", K::rate, "rate:R1", {1e-3, 2e-3}},
      {"init:B=5:5:1", K::initial, "init:B", {5.0}},
      {"rate:B=1:2:2", K::rate, "rate:B", {1.0, 2.0}},
  };
  for (const Row& row : rows) {
    cli::SweepAxis axis;
    std::string error;
    ASSERT_TRUE(cli::read_axis(row.text, m, axis, error)) << row.text << ": " << error;
    EXPECT_EQ(axis.kind, row.kind) << row.text;
    EXPECT_EQ(axis.column, row.column) << row.text;
    ASSERT_EQ(axis.values.size(), row.values.size()) << row.text;
    for (std::size_t i = 0; i < row.values.size(); ++i) EXPECT_DOUBLE_EQ(axis.values[i], row.values[i]) << row.text;
    EXPECT_EQ(axis.values.back(), row.values.back()) << row.text << ": the last value is TO itself";
  }
}

TEST(SweepAxis, LinearValuesAreThoseOfLinspace) {
  // numpy.linspace(250, 320, 100)[i] = i * (70 / 99) + 250, the last 320
  cli::SweepAxis axis;
  std::string error;
  ASSERT_TRUE(cli::read_axis("TEMP=250:320:100", mechanism(), axis, error));
  for (int i = 0; i < 99; ++i) EXPECT_EQ(axis.values[i], static_cast<double>(i) * (70.0 / 99.0) + 250.0);
  EXPECT_EQ(axis.values[99], 320.0);
}

TEST(SweepAxis, AFixedSpeciesIsVariedAsTheValueItIsHeldAt) {
  // A + O2 -> B with O2 fixed: A = exp(-O2 t), whatever the file says O2 is.
  const auto parsed = mech::parse(
      "#DEFVAR\nA = IGNORE ;\nB = IGNORE ;\n#DEFFIX\nO2 = IGNORE ;\n"
      "#EQUATIONS\n<R1> A + O2 = B : 1.0 ;\n#INITVALUES\nA = 1.0 ;\nO2 = 7.0 ;\n",
      "fixed.eqn");
  ASSERT_TRUE(parsed.mechanism);
  const mech::Mechanism& m = *parsed.mechanism;
  for (const char* text : {"O2=1:3:3", "init:O2=1:3:3"}) {
    cli::SweepAxis axis;
    std::string error;
    ASSERT_TRUE(cli::read_axis(text, m, axis, error)) << text << ": " << error;
    EXPECT_EQ(axis.column, "init:O2") << text;
    const mech::Compiled compiled(m);
    mech::RunSettings shared;
    shared.times = {0.5};
    shared.rtol = 1e-10;
    shared.atol = 1e-14;
    std::vector<ensemble::Case> cases(3);
    std::vector<double> columns;
    for (std::size_t k = 0; k < 3; ++k) cases[k] = cli::grid_case({axis}, k, columns);
    const ensemble::EnsembleResult r = ensemble::run_ensemble(compiled, shared, cases, 1);
    for (std::size_t k = 0; k < 3; ++k) {
      ASSERT_TRUE(r.outcomes[k].ok()) << text << " case " << k << ": " << r.outcomes[k].message;
      const double o2 = 1.0 + static_cast<double>(k);
      EXPECT_NEAR(r.rows_of(k)[m.species_index("A").value()], std::exp(-o2 * 0.5), 1e-8) << text << " O2 = " << o2;
    }
  }
}

TEST(SweepAxis, BadTextsSayWhy) {
  const auto m = mechanism();
  const std::pair<const char*, const char*> rows[] = {
      {"TEMP", "is not NAME=FROM:TO:COUNT"},
      {"TEMP=1:2", "is not NAME=FROM:TO:COUNT"},
      {"TEMP=1:2:3:lin", "is not NAME=FROM:TO:COUNT"},
      {"=1:2:3", "is not NAME=FROM:TO:COUNT"},
      {"TEMP=a:2:3", "must be finite numbers"},
      {"TEMP=1:2:0", "COUNT a whole number >= 1"},
      {"TEMP=1:2:2.5", "COUNT a whole number >= 1"},
      {"rtol=0:1e-3:4:log", "above zero"},
      {"Q=1:2:2", "'Q' is not TEMP, rtol, atol, a species or a reaction tag"},
      {"init:Q=1:2:2", "no species 'Q'"},
      {"rate:R7=1:2:2", "no reaction tagged 'R7'"},
      {"B=1:2:2", "both a species and a tag"},
  };
  for (const auto& [text, message] : rows) {
    cli::SweepAxis axis;
    std::string error;
    EXPECT_FALSE(cli::read_axis(text, m, axis, error)) << text;
    EXPECT_NE(error.find(message), std::string::npos) << text << " gave: " << error;
  }
}

TEST(SweepGrid, EveryCombinationTheFirstAxisSlowest) {
  const auto m = mechanism();
  std::vector<cli::SweepAxis> axes(2);
  std::string error;
  ASSERT_TRUE(cli::read_axis("TEMP=200:300:2", m, axes[0], error));
  ASSERT_TRUE(cli::read_axis("R1=1:3:3", m, axes[1], error));
  ASSERT_EQ(cli::grid_size(axes, 100), 6u);
  std::vector<double> columns;
  const double expected[6][2] = {{200, 1}, {200, 2}, {200, 3}, {300, 1}, {300, 2}, {300, 3}};
  for (std::size_t k = 0; k < 6; ++k) {
    const ensemble::Case c = cli::grid_case(axes, k, columns);
    EXPECT_EQ(columns, (std::vector<double>{expected[k][0], expected[k][1]})) << k;
    EXPECT_EQ(*c.temperature, expected[k][0]);
    ASSERT_EQ(c.rates.size(), 1u);
    EXPECT_EQ(c.rates[0].tag, "R1");
    EXPECT_EQ(c.rates[0].value, expected[k][1]);
  }
  EXPECT_EQ(cli::grid_size(axes, 5), 6u) << "saturates just above the limit";
  axes[1].values.assign(1000000, 1.0);
  axes[0].values.assign(1000000, 1.0);
  EXPECT_EQ(cli::grid_size(axes, 10000000), 10000001u);
}

TEST(SweepTable, CsvFieldsAreQuotedOnlyWhenTheyMustBe) {
  EXPECT_EQ(cli::csv_field("plain text"), "plain text");
  EXPECT_EQ(cli::csv_field("a, b"), "\"a, b\"");
  EXPECT_EQ(cli::csv_field("say \"x\""), "\"say \"\"x\"\"\"");
  EXPECT_EQ(cli::csv_field("two\nlines"), "\"two\nlines\"");
}

}  // namespace
