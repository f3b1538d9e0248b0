// The sweep's memory limit counts what each output needs: an HDF5 file is
// made in memory beside the rows, so a grid whose rows fit the limit (the
// CSV sweep goes on to its next check) is refused for .h5 before anything
// runs or any file is made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands.hpp"

namespace {

struct Ran {
  int status;
  std::string error;
};

Ran sweep(std::vector<std::string> args) {
  args.insert(args.begin(), {"kinsim", "sweep"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  testing::internal::CaptureStderr();
  const int status = cli::sweep_command(static_cast<int>(argv.size()), argv.data());
  return {status, testing::internal::GetCapturedStderr()};
}

TEST(SweepMemory, RowsThatFitButNotWithTheFilesCopyAreRefusedForHdf5) {
  // 6000 cases of 10001 rows of Robertson's 3 species: 1.44 GB of rows,
  // twice that with the file's copy; the limit is 2 GB. The bad --rtol is
  // checked after the memory: it is what stops the CSV sweep.
  const std::filesystem::path dir = std::filesystem::path(BUILD_DIR) / "sweep_memory";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string mechanism = std::string(MECHANISMS_DIR) + "/robertson.eqn";
  const std::vector<std::string> grid{mechanism, "--vary", "R1=0.01:0.02:6000", "--to", "10000", "--every", "1",
                                      "--rtol", "-1"};
  for (const char* name : {"rows.csv", "rows.h5"}) {
    std::vector<std::string> args = grid;
    args.insert(args.end(), {"--out", (dir / name).string()});
    const Ran r = sweep(args);
    EXPECT_EQ(r.status, 2) << name << ": " << r.error;
    const bool memory = r.error.find("GB of memory") != std::string::npos;
    EXPECT_EQ(memory, std::string(name) == "rows.h5") << name << ": " << r.error;
    EXPECT_EQ(r.error.find("rtol") != std::string::npos, !memory) << name << ": " << r.error;
    EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  }
}

}  // namespace
