// The built programs on the console front end, run as a user would run them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

class Console : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kinsim-test-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Runs program in cwd with its standard output and error in files of dir
// ("stdout", "stderr"), after prepare has set up the child's process (closed
// descriptors, limits). The signals the tests touch are at their defaults, as
// a shell leaves them. Returns the wait status.
int run_prepared(const std::string& program, const fs::path& cwd, const fs::path& dir,
                 const std::function<void()>& prepare) {
  const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    for (int fd : {in, o, e})
      if (fd > 2) close(fd);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    prepare();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    char path[] = "PATH=/usr/bin:/bin";
    char* envp[] = {path, nullptr};
    execve(program.c_str(), argv, envp);
    _exit(127);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  return status;
}

const std::string GOLDEN = GOLDEN_DIR;
const std::string MESSAGE = "singular matrix in ludcmp\r\n";

TEST_F(Console, RunsWriteTheExactScreenAndDataFile) {
  struct Case {
    const char* name;
    const char* program;
    std::string existing;  // what difdat.txt holds before the start, if it exists
    const char* screen;    // golden files
    const char* data;
  };
  const Case cases[] = {
      {"the normal run", KINSIM, "", "kinsim.stdout", "difdat.txt"},
      {"a longer existing data file is emptied first", KINSIM, std::string(10000, 'x'), "kinsim.stdout",
       "difdat.txt"},
      // what `make run` starts first
      {"the built-in run alone", KINSIM_BUILTIN, "", "kinsim.stdout", "difdat.txt"},
      // Every interval hits the step limit: "too many steps in odeint" fifty
      // times and "stepsize underflow in rkqs" in between, each answered by
      // the end of input.
      {"the run with the explicit stepper, through every pause", RKQS_RUN, "", "rkqs_run.stdout",
       "rkqs_run.difdat"},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "difdat.txt");
    if (!c.existing.empty()) std::ofstream(dir_ / "difdat.txt") << c.existing;
    const Completed run = run_to_completion(c.program, dir_);
    EXPECT_EQ(exit_code(run.status), 0) << c.name;
    EXPECT_EQ(run.out, slurp(GOLDEN + "/" + c.screen)) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(slurp(dir_ / "difdat.txt"), slurp(GOLDEN + "/" + c.data)) << c.name;
    // 51 records of 55 bytes (53 columns and CR LF).
    EXPECT_EQ(fs::file_size(dir_ / "difdat.txt"), 2805u) << c.name;
  }
}

TEST_F(Console, DataFileFailuresEndWithStatusOneAndTheReason) {
  struct Case {
    const char* name;
    void (*prepare)(const fs::path& file);
    const char* reason;
  };
  const Case cases[] = {
      {"a directory in the way", [](const fs::path& f) { fs::create_directory(f); }, "Is a directory"},
      {"a link into a missing directory",
       [](const fs::path& f) { fs::create_symlink("/nonexistent-dir/difdat.txt", f); },
       "No such file or directory"},
      {"a device that cannot take a record", [](const fs::path& f) { fs::create_symlink("/dev/full", f); },
       "No space left on device"},
  };
  for (const auto& c : cases) {
    const fs::path file = dir_ / "difdat.txt";
    fs::remove_all(file);
    c.prepare(file);
    const Completed run = run_to_completion(KINSIM, dir_);
    EXPECT_EQ(exit_code(run.status), 1) << c.name;
    EXPECT_EQ(run.out, "") << c.name;  // no integration output at all
    EXPECT_NE(run.err.find("unit 4"), std::string::npos) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(file.string()), std::string::npos) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ": " << run.err;
  }
}

TEST_F(Console, ClosedStandardDescriptorsLeaveTheDataFileAlone) {
  // The first file a program opens takes the lowest free descriptor: with
  // standard output closed, that would be the data file, and the screen's
  // lines would go into it.
  const std::vector<std::vector<int>> cases = {{1}, {1, 2}, {0, 1, 2}};
  for (const auto& closed : cases) {
    std::string name = "closed:";
    for (int fd : closed) name += " " + std::to_string(fd);
    fs::remove(dir_ / "difdat.txt");
    const int status = run_prepared(KINSIM, dir_, dir_, [&closed] {
      for (int fd : closed) close(fd);
    });
    EXPECT_EQ(exit_code(status), 0) << name;
    EXPECT_EQ(slurp(dir_ / "difdat.txt"), slurp(GOLDEN + "/difdat.txt")) << name;
  }
}

TEST_F(Console, AScreenThatCannotBeWrittenIsToldWithStatusOne) {
  // A full device takes nothing the screen writes; the data file is the
  // whole run's all the same.
  const int status = run_prepared(KINSIM, dir_, dir_, [] { dup2(open("/dev/full", O_WRONLY), 1); });
  const std::string err = slurp(dir_ / "stderr");
  EXPECT_EQ(exit_code(status), 1) << "wait status " << status << ", stderr: " << err;
  EXPECT_EQ(err, "kinsim: cannot write standard output: No space left on device\n");
  EXPECT_EQ(slurp(dir_ / "difdat.txt"), slurp(GOLDEN + "/difdat.txt"));
}

TEST_F(Console, AFileSizeLimitEndsWithStatusOneAndWholeRecords) {
  const int status = run_prepared(KINSIM, dir_, dir_, [] {
    dup2(open("/dev/null", O_WRONLY), 1);  // the screen's lines would pass the limit first
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  const std::string err = slurp(dir_ / "stderr");
  EXPECT_EQ(exit_code(status), 1) << "wait status " << status << ", stderr: " << err;
  EXPECT_NE(err.find("unit 4"), std::string::npos) << err;
  EXPECT_NE(err.find((dir_ / "difdat.txt").string() + ": File too large"), std::string::npos) << err;
  // The record that crossed the limit is taken back: the file holds the
  // eighteen whole records of 55 bytes that fit below 1024 bytes.
  const std::string golden = slurp(GOLDEN + "/difdat.txt");
  const std::string written = slurp(dir_ / "difdat.txt");
  EXPECT_EQ(written.size(), 18u * 55u);
  EXPECT_TRUE(written == golden.substr(0, 18 * 55));
}

TEST_F(Console, ADataFileWhoseReaderLeftEndsWithStatusOne) {
  // The data file is a FIFO; its reader takes the first record and goes
  // while the program waits at its pause.
  const fs::path fifo = dir_ / "difdat.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ChildProcess child(PAUSE_PROBE, dir_);
  ASSERT_TRUE(child.wait_for_output(MESSAGE));
  char first[8] = {};
  EXPECT_EQ(read(reader, first, 7), 7);
  EXPECT_STREQ(first, "first\r\n");
  close(reader);
  child.write_input("\n");
  const int status = child.wait();
  EXPECT_EQ(exit_code(status), 1) << "wait status " << status;
  EXPECT_EQ(child.err(), "pause_probe: I/O error on unit 4: cannot write a record to " + fifo.string() +
                             ": Broken pipe\n");
}

TEST_F(Console, TheFailureNamesTheBestPathKnown) {
  // The child makes its working directory below the test's folder, one
  // level at a time (a path over PATH_MAX cannot be named in one call); a
  // directory named like the data file makes its creation fail.
  struct Case {
    const char* name;
    std::string level;  // the name of each level
    int levels;
    bool removed;  // the working directory is removed before the start
  };
  const Case cases[] = {
      {"a working directory removed before the start", "gone", 1, true},
      {"a working directory whose path is longer than PATH_MAX", std::string(200, 'd'), 25, false},
  };
  for (const auto& c : cases) {
    const std::string top = dir_.string();
    const int status = run_prepared(KINSIM, dir_, dir_, [&top, &c] {
      for (int i = 0; i < c.levels; ++i)
        if (mkdir(c.level.c_str(), 0755) != 0 || chdir(c.level.c_str()) != 0) _exit(126);
      if (c.removed ? rmdir(("../" + c.level).c_str()) != 0 : mkdir("difdat.txt", 0755) != 0)
        _exit(126);
    });
    std::string cwd = top;
    for (int i = 0; i < c.levels; ++i) cwd += "/" + c.level;
    const std::string err = slurp(dir_ / "stderr");
    EXPECT_EQ(exit_code(status), 1) << c.name;
    EXPECT_NE(err.find(" " + cwd + "/difdat.txt: "), std::string::npos)
        << c.name << ": " << err.substr(0, 300);
    // fs::remove_all names each file by its whole path; rm walks the tree.
    EXPECT_EQ(std::system(("rm -rf " + top + "/" + c.level).c_str()), 0);
  }
}

TEST_F(Console, PauseDialogue) {
  const std::string typed_name(200, 'n');
  const std::string kept_name(128 - 6, 'n');  // what is left of "touch nnn..."
  struct Case {
    const char* name;
    std::string input;
    int messages;
    std::string created;  // a file the typed command makes
  };
  const Case cases[] = {
      {"an empty line goes on", "\n", 1, ""},
      {"end of input goes on", "", 1, ""},
      {"a line typed with CR LF", "\r\n", 1, ""},
      {"a command runs, then the message again", "echo ran > marker\n\n", 2, "marker"},
      {"two commands", "true\ntouch other\n\n", 3, "other"},
      {"only 128 characters of a line are kept", "touch " + typed_name + "\n\n", 2, kept_name},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    const Completed run = run_to_completion(PAUSE_PROBE, dir_, c.input);
    EXPECT_EQ(exit_code(run.status), 0) << c.name;
    std::string want = "before\r\n";
    for (int i = 0; i < c.messages; ++i) want += MESSAGE;
    EXPECT_EQ(run.out, want + "after\r\n") << c.name;
    EXPECT_EQ(slurp(dir_ / "difdat.txt"), "first\r\nsecond\r\n") << c.name;
    if (!c.created.empty()) {
      EXPECT_TRUE(fs::exists(dir_ / c.created)) << c.name;
    }
  }
}

TEST_F(Console, AHangUpDuringAPauseEndsWithStatusZeroAndTheRecordsSoFar) {
  ChildProcess child(PAUSE_PROBE, dir_);
  ASSERT_TRUE(child.wait_for_output(MESSAGE));
  child.send_signal(SIGHUP);
  const int status = child.wait();
  EXPECT_EQ(exit_code(status), 0);
  EXPECT_EQ(child.out(), "before\r\n" + MESSAGE);
  EXPECT_EQ(slurp(dir_ / "difdat.txt"), "first\r\n");
}

}  // namespace
