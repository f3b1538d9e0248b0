// The command line writes its defaults in its option table (so that --help
// can show them); they must be the run settings' own, which Python's
// RunSettings takes too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mech/run_settings.hpp"
#include "options.hpp"

namespace {

TEST(RunDefaults, ARunWithoutOptionsHasTheRunSettingsDefaults) {
  std::vector<std::string> words = {"kinsim", "run", "m.eqn", "--to", "1"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  cli::RunOptions o;
  std::string error;
  ASSERT_TRUE(cli::read_run_options(static_cast<int>(argv.size()), argv.data(), 2, o, error)) << error;
  const mech::RunSettings given = cli::run_settings(o, {1.0}), defaults;
  EXPECT_EQ(given.t0, defaults.t0);
  EXPECT_EQ(given.rtol, defaults.rtol);
  EXPECT_EQ(given.atol, defaults.atol);
  EXPECT_EQ(given.max_steps, defaults.max_steps);
  EXPECT_EQ(given.first_step, defaults.first_step);
  EXPECT_EQ(given.method, defaults.method);
  EXPECT_EQ(given.linear, defaults.linear);
  EXPECT_EQ(given.temperature, defaults.temperature);
}

}  // namespace
