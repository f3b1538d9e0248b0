// The options as tables: where each one keeps its value in either form
// (--name value, --name=value), the defaults against the run settings',
// repeated options, the options each command has, and help made from the
// tables.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "command_options.hpp"
#include "help.hpp"
#include "options.hpp"

namespace {

using Reader = bool (*)(int, char**, int, cli::RunOptions&, std::string&);

// Reads `kinsim <command> m.eqn args...`; error is empty when it read.
std::string read(Reader reader, std::vector<std::string> args, cli::RunOptions& o) {
  args.insert(args.begin(), {"kinsim", "command", "m.eqn"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::string error;
  if (!reader(static_cast<int>(argv.size()), argv.data(), 2, o, error) && error.empty()) error = "false, no message";
  return error;
}

TEST(OptionTable, EachOptionKeepsItsValueInEitherForm) {
  struct Row {
    const char* name;
    const char* value;
    std::function<bool(const cli::RunOptions&)> kept;
  };
  const Row rows[] = {
      {"--from", "2", [](auto& o) { return o.from == 2.0; }},
      {"--to", "1.0D+1", [](auto& o) { return o.to == 10.0; }},
      {"--every", "0.5", [](auto& o) { return o.every == 0.5; }},
      {"--times", "1,2.5", [](auto& o) { return o.times == std::vector<double>{1.0, 2.5}; }},
      {"--log", "3", [](auto& o) { return o.log_points == 3; }},
      {"--first", "1e-6", [](auto& o) { return o.first == 1e-6; }},
      {"--rtol", "1e-9", [](auto& o) { return o.rtol == 1e-9; }},
      // Pairs alone leave the default to the mechanism's units (mech/default_atol.hpp).
      {"--atol", "O=1e-3", [](auto& o) { return !o.atol && o.atol_by_species.size() == 1; }},
      {"--temp", "250", [](auto& o) { return o.temperature == 250.0; }},
      {"--init", "A=1,B=2", [](auto& o) { return o.initial.size() == 2 && o.initial[1].value == 2.0; }},
      {"--rate", "R1=4", [](auto& o) { return o.rates.size() == 1 && o.rates[0].tag == "R1"; }},
      {"--scale", "R*=0.5,R1=2", [](auto& o) {
         return o.multipliers.size() == 2 && o.multipliers[0].name == "R*" && o.multipliers[1].value == 2.0;
       }},
      {"--linear", "sparse", [](auto& o) { return o.linear == mech::Linear::sparse; }},
      {"--method", "auto", [](auto& o) { return o.method == ode::Method::automatic; }},
      {"--species", "C,A", [](auto& o) { return o.species == std::vector<std::string>{"C", "A"}; }},
      {"--out", "t.csv", [](auto& o) { return o.out == "t.csv"; }},
      {"--plot", "t.png", [](auto& o) { return o.plot == "t.png"; }},
      {"--units", "ppm", [](auto& o) { return o.units == "ppm"; }},
      {"--air", "2.5e19", [](auto& o) { return o.air == 2.5e19; }},
      {"--budget", "O3,NO", [](auto& o) { return o.budgets == std::vector<std::string>{"O3", "NO"}; }},
      {"--include-dir", "lib", [](auto& o) { return o.include_dirs == std::vector<std::string>{"lib"}; }},
      {"--pressure", "850", [](auto& o) { return o.environment.pressure == 850.0; }},
      {"--rh", "80", [](auto& o) { return o.environment.relative_humidity == 80.0; }},
      {"--lat", "51.5", [](auto& o) { return o.environment.latitude == 51.5; }},
      {"--lon", "-0.1", [](auto& o) { return o.environment.longitude == -0.1; }},
      {"--date", "2000-01-02", [](auto& o) { return o.environment.date == 0.5; }},
      {"--define", "M=2.5e19*cos(0)", [](auto& o) {
         return o.definitions.size() == 1 && o.definitions[0].name == "M" && o.definitions[0].expression == "2.5e19*cos(0)";
       }},
  };
  for (const Row& row : rows) {
    cli::RunOptions apart, joined;
    EXPECT_EQ(read(cli::read_run_options, {row.name, row.value}, apart), "") << row.name;
    EXPECT_TRUE(row.kept(apart)) << row.name << " " << row.value;
    EXPECT_EQ(read(cli::read_run_options, {std::string(row.name) + "=" + row.value}, joined), "") << row.name;
    EXPECT_TRUE(row.kept(joined)) << row.name << "=" << row.value;
  }
  // --rates is a switch: no value in either form
  cli::RunOptions switched;
  EXPECT_EQ(read(cli::read_run_options, {"--rates"}, switched), "");
  EXPECT_TRUE(switched.write_rates);
  EXPECT_NE(read(cli::read_run_options, {"--rates=yes"}, switched), "");
  EXPECT_EQ(std::size(rows) + 1, cli::run_options().size()) << "every option of run has a row";
}

TEST(OptionTable, DefaultsAreThoseOfTheRunSettings) {
  cli::RunOptions o;
  ASSERT_EQ(read(cli::read_run_options, {"--to", "1"}, o), "");
  const mech::RunSettings defaults;
  const mech::RunSettings read_back = cli::run_settings(o, {1.0});
  EXPECT_EQ(read_back.t0, defaults.t0);
  EXPECT_EQ(read_back.rtol, defaults.rtol);
  EXPECT_EQ(read_back.atol, defaults.atol);
  EXPECT_TRUE(read_back.atol_by_species.empty() && read_back.initial.empty() && read_back.rates.empty());
  EXPECT_FALSE(read_back.temperature.has_value());
  EXPECT_EQ(read_back.linear, defaults.linear);
  EXPECT_EQ(read_back.method, defaults.method);
}

TEST(OptionTable, AnOptionIsGivenOnceUnlessItAddsUp) {
  struct Row {
    Reader reader;
    std::vector<std::string> args;
    const char* error;  // empty: read
  };
  const Row rows[] = {
      {cli::read_run_options, {"--to", "1", "--to", "2"}, "option --to given twice"},
      {cli::read_run_options, {"--to=1", "--every", "1", "--to=2"}, "option --to given twice"},
      {cli::read_run_options, {"--atol", "1e-8", "--atol", "O=1"}, "option --atol given twice"},
      {cli::read_run_options, {"--out", "a", "--out", "b"}, "option --out given twice"},
      {cli::read_sweep_options, {"--threads", "2", "--threads", "3"}, "option --threads given twice"},
      {cli::read_run_options, {"--init", "A=1", "--init", "B=2", "--rate", "R=1", "--rate=S=2"}, ""},
      {cli::read_sweep_options, {"--vary", "TEMP=1:2:2", "--vary=R1=1:2:2", "--init", "A=1", "--init", "B=1"}, ""},
  };
  for (const Row& row : rows) {
    cli::RunOptions o;
    EXPECT_EQ(read(row.reader, row.args, o), row.error) << row.args[0];
  }
  cli::RunOptions o;
  const std::vector<std::string> repeated = {"--vary", "TEMP=1:2:2", "--vary=R1=1:2:2", "--init", "A=1", "--init=B=2"};
  ASSERT_EQ(read(cli::read_sweep_options, repeated, o), "");
  EXPECT_EQ(o.vary, (std::vector<std::string>{"TEMP=1:2:2", "R1=1:2:2"}));
  ASSERT_EQ(o.initial.size(), 2u);
  EXPECT_EQ(o.initial[0].name + o.initial[1].name, "AB");
}

TEST(OptionTable, EachCommandHasItsOwnOptionsAndSharesTheRest) {
  const std::pair<std::vector<std::string>, const char*> run_refuses[] = {
      {{"--vary", "TEMP=1:2:2"}, "unknown option '--vary'"},
      {{"--threads=2"}, "unknown option '--threads'"},
      {{"-x"}, "unknown option '-x'"},
      {{"other.eqn"}, "one mechanism file only: 'm.eqn' and then 'other.eqn'"},
      {{"--log", "0"}, "--log: '0' is not a positive whole number of points per decade"},
  };
  for (const auto& [args, error] : run_refuses) {
    cli::RunOptions o;
    EXPECT_EQ(read(cli::read_run_options, args, o), error);
  }
  const std::pair<std::vector<std::string>, const char*> sweep_refuses[] = {
      {{"--plot", "p.png"}, "unknown option '--plot'"},
      {{"--threads", "0"}, "--threads: '0' is not a whole number from 1 to 4096"},
      {{"--threads", "2.5"}, "--threads: '2.5' is not a whole number from 1 to 4096"},
      {{"--vary"}, "option '--vary' needs a value"},
  };
  for (const auto& [args, error] : sweep_refuses) {
    cli::RunOptions o;
    EXPECT_EQ(read(cli::read_sweep_options, args, o), error);
  }
  // The shared ones read alike in both.
  const std::vector<std::string> shared = {"--from", "1", "--to", "9", "--log", "2", "--first", "2", "--rtol", "1e-7",
                                           "--atol", "1e-9,O=2e-3", "--temp", "300", "--init", "A=3",
                                           "--rate", "R1=5", "--species", "A", "--out", "x.csv"};
  cli::RunOptions run, sweep;
  ASSERT_EQ(read(cli::read_run_options, shared, run), "");
  ASSERT_EQ(read(cli::read_sweep_options, shared, sweep), "");
  std::vector<double> run_times, sweep_times;
  std::string error;
  ASSERT_TRUE(cli::output_times(run, run_times, error) && cli::output_times(sweep, sweep_times, error)) << error;
  EXPECT_EQ(run_times, sweep_times);
  const auto a = cli::run_settings(run, run_times), b = cli::run_settings(sweep, sweep_times);
  EXPECT_EQ(std::tie(a.t0, a.rtol, a.atol, a.temperature), std::tie(b.t0, b.rtol, b.atol, b.temperature));
  EXPECT_EQ(a.atol_by_species[0].value, b.atol_by_species[0].value);
  EXPECT_EQ(a.initial[0].value, b.initial[0].value);
  EXPECT_EQ(a.rates[0].value, b.rates[0].value);
  EXPECT_EQ(run.species, sweep.species);
  EXPECT_EQ(run.out, sweep.out);
}

TEST(OptionTable, HelpNamesEveryOptionOfItsTableWithItsDefault) {
  const std::pair<std::string, std::span<const cli::Option>> commands[] = {
      {cli::run_help(), cli::run_options()}, {cli::sweep_help(), cli::sweep_options()},
      {cli::check_help(), cli::check_options()}};
  for (const auto& [help, table] : commands) {
    EXPECT_NE(help.find("\n  --help "), std::string::npos);
    for (const cli::Option& option : table) {
      const std::string head = "\n  " + std::string(option.name) + " " + std::string(option.value);
      const std::size_t at = help.find(head);
      ASSERT_NE(at, std::string::npos) << head;
      const std::size_t next = help.find("\n  --", at + 1);
      const std::string entry = help.substr(at, next - at);
      if (option.fallback) {
        EXPECT_NE(entry.find(std::string("(default ") + option.fallback + ")"), std::string::npos) << entry;
      }
      EXPECT_EQ(entry.find("(may be given again)") != std::string::npos, option.repeats) << entry;
    }
    for (std::size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
      EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
  }
}

}  // namespace
