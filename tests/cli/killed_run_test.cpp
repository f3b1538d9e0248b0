// A long run killed part way keeps every row written so far, whole: each
// row reaches the file as one write as soon as it is computed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "command_runner.hpp"

extern char** environ;

namespace {

// Starts a long run of the oregonator into out (standard error dropped)
// and waits until it has written at least `bytes` there.
pid_t start_long_run(const std::string& out, std::uintmax_t bytes) {
  std::vector<std::string> args = {KINSIM, "run", cli_test::example("oregonator"), "--to", "400000", "--every", "0.1",
                                   "--out", out};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, KINSIM, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // A loaded machine (a sanitizer build among many tests) may take long to
  // write the first rows, so the wait lasts while the run is alive and ends
  // at once when it exits; the deadline only bounds a run that hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  while (std::chrono::steady_clock::now() < deadline &&
         (!std::filesystem::exists(out) || std::filesystem::file_size(out) < bytes)) {
    siginfo_t ended{};
    if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pid;
}

// Kills the run without warning; false when it had already ended.
bool kill_run(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status);
}

TEST(KilledRun, KeepsEveryRowWhole) {
  const auto dir = cli_test::fresh_dir("killed");
  const std::string out = (dir / "long.csv").string();
  const pid_t pid = start_long_run(out, 20000);
  ASSERT_TRUE(kill_run(pid)) << "the run ended before it was killed";

  const std::string text = cli_test::slurp(out);
  ASSERT_GE(text.size(), 20000u);
  ASSERT_EQ(text.back(), '\n') << "the last row was cut";
  std::size_t start = text.find('\n') + 1, rows = 0;
  EXPECT_EQ(text.substr(0, start), "time,X,Y,Z\n");
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string row = text.substr(start, end - start);
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), 3) << row;
    start = end + 1;
    ++rows;
  }
  EXPECT_GT(rows, 100u);
}

// A second run on a file the first is still writing is refused and the
// first one's rows stay as they are.
TEST(KilledRun, ASecondRunOnTheSameFileIsRefused) {
  const auto dir = cli_test::fresh_dir("second_writer");
  const std::string out = (dir / "race.csv").string();
  const pid_t pid = start_long_run(out, 1000);
  const auto second = cli_test::kinsim(dir, {"run", cli_test::example("robertson"), "--to", "10", "--out", "race.csv"});
  const std::string text = cli_test::slurp(out);
  ASSERT_TRUE(kill_run(pid)) << "the first run ended before the second began";
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "kinsim: cannot write race.csv: another kinsim is writing it\n");
  EXPECT_EQ(text.rfind("time,X,Y,Z\n0,", 0), 0u) << text.substr(0, 100);
  EXPECT_EQ(text.find('\0'), std::string::npos);
  EXPECT_EQ(text.find("time,A,B,C"), std::string::npos);
}

}  // namespace
