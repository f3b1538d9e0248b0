// The table of output formats: which suffix picks which format, what the
// command line does with a name no format claims, and how a format this
// build lacks is refused before any work.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "command_runner.hpp"
#include "format_writers.hpp"
#include "output_formats.hpp"

namespace {

namespace fs = std::filesystem;
using cli_test::example;
using cli_test::fresh_dir;
using cli_test::kinsim;

TEST(OutputFormats, TheSuffixPicksTheFormatAndAnyOtherNameIsNone) {
  const struct {
    const char* path;
    const char* format;  // nullptr: no format claims it
  } cases[] = {
      {"out.csv", "CSV"},       {"dir.h5/out.csv", "CSV"}, {"out.h5", "HDF5"},     {"out.hdf5", "HDF5"},
      {"a.csv.nc", "netCDF-4"}, {"out.nc", "netCDF-4"},    {"out.txt", nullptr},   {"out.nc.bak", nullptr},
      {"out", nullptr},         {"", nullptr},             {"/dev/stdout", nullptr}, {"nc", nullptr},
  };
  for (const auto& c : cases) {
    const cli::OutputFormat* f = cli::format_by_suffix(c.path);
    if (c.format == nullptr) {
      EXPECT_EQ(f, nullptr) << c.path;
      EXPECT_EQ(cli::format_of(c.path).name, "CSV") << c.path << ": the command line writes CSV there";
    } else {
      ASSERT_NE(f, nullptr) << c.path;
      EXPECT_EQ(f->name, c.format) << c.path;
      EXPECT_EQ(&cli::format_of(c.path), f) << c.path;
    }
  }
}

TEST(OutputFormats, OnlyCsvStreamsAndTheHelpListsEverySuffix) {
  const std::string help = cli::formats_help();
  for (const cli::OutputFormat& f : cli::output_formats()) {
    EXPECT_EQ(f.streams, f.name == "CSV") << f.name;
    EXPECT_EQ(f.held_bytes_per_value > 0, !f.streams) << f.name << ": a format that holds the rows must count them";
    for (const std::string_view s : f.suffixes) {
      if (s.empty()) continue;
      EXPECT_NE(help.find(std::string(s)), std::string::npos) << s;
    }
  }
  const auto o = kinsim(fresh_dir("formats_help"), {"run", "--help"});
  EXPECT_NE(o.out.find(help), std::string::npos) << o.out;
}

// A format written whole holds a run's rows until the end: ten million rows
// of a hundred species would not fit, and are refused before the run, while
// CSV, which streams them, is not held to it.
TEST(OutputFormats, ARunTooLargeToHoldForAWholeFileIsRefusedBeforeItStarts) {
  const auto dir = fresh_dir("held_run_too_large");
  std::string chain = "#EQUATIONS\n";
  for (int i = 0; i < 100; ++i)
    chain += "<R" + std::to_string(i) + "> S" + std::to_string(i) + " = S" + std::to_string(i + 1) + " : 1 ;\n";
  std::ofstream(dir / "chain.eqn") << chain;
  for (const cli::OutputFormat& f : cli::output_formats()) {
    const std::string out = "big" + std::string(f.suffixes[0]);
    EXPECT_EQ(cli::run_held_bytes(f, 10000001, 101) > cli::MEMORY_LIMIT, !f.streams) << f.name;
    if (f.streams || !f.available()) continue;
    const auto o = kinsim(dir, {"run", "chain.eqn", "--to", "1e7", "--every", "1", "--out", out});
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.err.rfind("kinsim: --out " + out + ": 10000001 rows of 101 columns would need about ", 0), 0u) << o.err;
    EXPECT_FALSE(fs::exists(dir / out));
  }
}

TEST(OutputFormats, AFormatThisBuildLacksIsRefusedBeforeAnyFileIsMade) {
  const auto dir = fresh_dir("format_missing");
  const struct {
    const char* name;
    bool (*available)();
  } formats[] = {{"out.nc", cli::netcdf_available}, {"out.h5", cli::hdf5_available}};
  bool tried = false;
  for (const auto& f : formats) {
    if (f.available()) continue;
    tried = true;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"run", example("robertson"), "--to", "1", "--out", f.name},
          std::vector<std::string>{"sweep", example("robertson"), "--vary", "TEMP=250:300:2", "--to", "1", "--out",
                                   f.name}}) {
      const auto o = kinsim(dir, args);
      EXPECT_EQ(o.status, 2) << o.err;
      EXPECT_EQ(o.err.rfind(std::string("kinsim: cannot write ") + f.name + ": this kinsim was built without ", 0), 0u)
          << o.err;
      EXPECT_FALSE(fs::exists(dir / f.name));
    }
  }
  if (!tried) GTEST_SKIP() << "this build has every format (HDF5 and netCDF), so none is refused";
}

}  // namespace
