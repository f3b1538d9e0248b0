// The files kinsim writes: never one it reads, never one another kinsim is
// still writing, every one checked before the run, and every failed write
// said on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command_runner.hpp"
#include "plot.hpp"
#include "format_writers.hpp"

namespace {

namespace fs = std::filesystem;
using cli_test::example;
using cli_test::fresh_dir;
using cli_test::kinsim;

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }


struct Case {
  std::vector<std::string> args;
  std::string error;  // the first line of standard error
  bool plot = false;  // needs gnuplot
  bool hdf5 = false;  // needs a build with HDF5
  bool netcdf = false;  // needs a build with netCDF
};

bool runnable(const Case& c) {
  return (!c.plot || cli::gnuplot_available()) && (!c.hdf5 || cli::hdf5_available()) &&
         (!c.netcdf || cli::netcdf_available());
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(Outputs, AnOutputThatIsAnInputOrAnotherOutputIsBadInputAndTouchesNothing) {
  const auto dir = fresh_dir("same_file");
  const std::string mechanism = cli_test::slurp(example("robertson"));
  write(dir / "m.eqn", mechanism);
  fs::create_symlink("m.eqn", dir / "link.eqn");
  fs::create_hard_link(dir / "m.eqn", dir / "hard.eqn");
  fs::create_hard_link(dir / "m.eqn", dir / "hard.h5");
  fs::create_hard_link(dir / "m.eqn", dir / "hard.nc");
  const std::string reads = ", which this command reads";
  const Case cases[] = {
      {{"run", "m.eqn", "--to", "10", "--out", "m.eqn"}, "kinsim: cannot write m.eqn: it is m.eqn" + reads},
      {{"run", "m.eqn", "--to", "10", "--out", "./m.eqn"}, "kinsim: cannot write ./m.eqn: it is m.eqn" + reads},
      {{"run", "m.eqn", "--to", "10", "--out", "link.eqn"}, "kinsim: cannot write link.eqn: it is m.eqn" + reads},
      {{"run", "m.eqn", "--to", "10", "--out", "hard.eqn"}, "kinsim: cannot write hard.eqn: it is m.eqn" + reads},
      {{"run", "link.eqn", "--to", "10", "--out", "m.eqn"}, "kinsim: cannot write m.eqn: it is link.eqn" + reads},
      {{"run", "m.eqn", "--to", "10", "--out", "new.csv", "--plot", "m.eqn"},
       "kinsim: cannot write m.eqn: it is m.eqn" + reads, true},
      {{"run", "m.eqn", "--to", "10", "--out", "new.csv", "--plot", "./new.csv"},
       "kinsim: new.csv and ./new.csv are the same file: each output needs its own", true},
      {{"run", "m.eqn", "--to", "10", "--out", "new.csv", "--plot", "new.csv"},
       "kinsim: new.csv is given as two outputs: each output needs its own", true},
      {{"sweep", "m.eqn", "--vary", "TEMP=250:300:2", "--to", "10", "--out", "m.eqn"},
       "kinsim: cannot write m.eqn: it is m.eqn" + reads},
      {{"sweep", "m.eqn", "--vary", "TEMP=250:300:2", "--to", "10", "--out", "hard.h5"},
       "kinsim: cannot write hard.h5: it is m.eqn" + reads, false, true},
      {{"run", "m.eqn", "--to", "10", "--out", "hard.h5"}, "kinsim: cannot write hard.h5: it is m.eqn" + reads, false,
       true},
      {{"run", "m.eqn", "--to", "10", "--out", "hard.nc"}, "kinsim: cannot write hard.nc: it is m.eqn" + reads, false,
       false, true},
      {{"sweep", "m.eqn", "--vary", "TEMP=250:300:2", "--to", "10", "--out", "hard.nc"},
       "kinsim: cannot write hard.nc: it is m.eqn" + reads, false, false, true},
  };
  for (const Case& c : cases) {
    if (!runnable(c)) continue;
    const auto o = kinsim(dir, c.args);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(first_line(o.err), c.error);
    EXPECT_EQ(cli_test::slurp(dir / "m.eqn"), mechanism);
    EXPECT_FALSE(fs::exists(dir / "new.csv"));
  }
}

// Holds an exclusive lock on a file as a running kinsim does.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldLock() { ::close(fd_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

TEST(Outputs, AFileAnotherKinsimIsWritingIsRefusedAndLeftAlone) {
  const auto dir = fresh_dir("locked");
  const std::string earlier = "rows of an earlier run\n";
  for (const char* name : {"busy.csv", "busy.png", "busy.h5", "busy.nc"}) write(dir / name, earlier);
  const std::string busy = "kinsim: cannot write busy";
  const std::string writing = ": another kinsim is writing it";
  const Case cases[] = {
      {{"run", example("robertson"), "--to", "10", "--out", "busy.csv"}, busy + ".csv" + writing},
      {{"run", example("robertson"), "--to", "10", "--out", "new.csv", "--plot", "busy.png"}, busy + ".png" + writing, true},
      {{"sweep", example("robertson"), "--vary", "TEMP=250:300:2", "--to", "10", "--out", "busy.csv"},
       busy + ".csv" + writing},
      {{"sweep", example("robertson"), "--vary", "TEMP=250:300:2", "--to", "10", "--out", "busy.h5"},
       busy + ".h5" + writing, false, true},
      {{"run", example("robertson"), "--to", "10", "--out", "busy.h5"}, busy + ".h5" + writing, false, true},
      {{"run", example("robertson"), "--to", "10", "--out", "busy.nc"}, busy + ".nc" + writing, false, false, true},
      {{"sweep", example("robertson"), "--vary", "TEMP=250:300:2", "--to", "10", "--out", "busy.nc"},
       busy + ".nc" + writing, false, false, true},
  };
  {
    const HeldLock csv(dir / "busy.csv"), png(dir / "busy.png"), h5(dir / "busy.h5"), nc(dir / "busy.nc");
    for (const Case& c : cases) {
      if (!runnable(c)) continue;
      const auto o = kinsim(dir, c.args);
      EXPECT_EQ(o.status, 1) << o.err;
      EXPECT_EQ(o.err, c.error + "\n");
      for (const char* name : {"busy.csv", "busy.png", "busy.h5", "busy.nc"})
        EXPECT_EQ(cli_test::slurp(dir / name), earlier);
      EXPECT_FALSE(fs::exists(dir / "new.csv"));
    }
  }
  // Once the other writer is done the file is free again.
  const auto o = kinsim(dir, {"run", example("robertson"), "--to", "10", "--out", "busy.csv"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(cli_test::slurp(dir / "busy.csv").rfind("time,A,B,C\n", 0), 0u);
}

// More than a pipe holds (64 KiB), so that kinsim is still writing when the
// reader, having read one byte, leaves.
TEST(Outputs, AFifoWhoseReaderLeavesIsAFailedWriteNotADeathBySigpipe) {
  const auto dir = fresh_dir("fifo_reader_leaves");
  const Case cases[] = {
      {{"run", example("robertson"), "--to", "100000", "--every", "1", "--out", "fifo"}, "fifo"},
      {{"sweep", example("robertson"), "--vary", "TEMP=250:300:20", "--to", "1000", "--every", "1", "--out", "fifo"},
       "fifo"},
      {{"run", example("robertson"), "--to", "100000", "--every", "1", "--out", "fifo.nc"}, "fifo.nc", false, false,
       true},
  };
  for (const Case& c : cases) {
    if (!runnable(c)) continue;
    fs::remove(dir / c.error);
    ASSERT_EQ(::mkfifo((dir / c.error).c_str(), 0600), 0);
    const auto o = kinsim(dir, c.args, {.before = "{ head -c 1 " + c.error + " >/dev/null & } ; "});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find("kinsim: cannot write " + c.error + ": Broken pipe\n"), std::string::npos) << o.err;
  }
}

TEST(Outputs, APlotThatCannotBeWrittenIsFoundBeforeTheRun) {
  if (!cli::gnuplot_available()) GTEST_SKIP() << "gnuplot is not installed (scripts/install-deps plot)";
  const auto dir = fresh_dir("plot_path");
  write(dir / "file", "not a directory\n");
  const auto o = kinsim(dir, {"run", example("robertson"), "--to", "10", "--out", "t.csv", "--plot", "file/p.png"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "kinsim: cannot write file/p.png: Not a directory\n");
  EXPECT_FALSE(fs::exists(dir / "t.csv"));
}

// gnuplot's picture goes only to the --plot file; what it says on its
// standard error reaches ours as bounded text. A stand-in gnuplot on PATH
// says what each case needs.
TEST(Outputs, GnuplotsPictureGoesToTheFileAndItsMessagesArriveAsText) {
  const auto dir = fresh_dir("gnuplot_output");
  fs::create_directories(dir / "bin");
  struct Stand {
    std::string script;    // the stand-in's body
    int status;
    std::string png;       // what the plot file holds after
    std::string err_tail;  // the end of standard error
  };
  const std::string long_text(10000, 'w');
  const Stand stands[] = {
      {"cat >/dev/null; printf 'warning: odd \\001\\n' >&2; printf '\\211PNG picture'", 0, "\x89PNG picture",
       "kinsim: gnuplot: warning: odd \\x01\n"},
      {"cat >/dev/null; printf '" + long_text + "' >&2; exit 1", 1, "",
       "kinsim: gnuplot: (more not shown)\nkinsim: gnuplot could not draw p.png\n"},
      {"cat >/dev/null", 1, "", "kinsim: gnuplot drew nothing into p.png\n"},
  };
  for (const Stand& s : stands) {
    write(dir / "bin" / "gnuplot", "#!/bin/sh\n" + s.script + "\n");
    fs::permissions(dir / "bin" / "gnuplot", fs::perms::owner_all);
    fs::remove(dir / "p.png");
    const auto o = kinsim(dir, {"run", example("robertson"), "--to", "10", "--out", "t.csv", "--plot", "p.png"},
                          {.before = "PATH=\"$PWD/bin:$PATH\" "});
    EXPECT_EQ(o.status, s.status) << o.err;
    EXPECT_EQ(cli_test::slurp(dir / "p.png"), s.png);
    ASSERT_GE(o.err.size(), s.err_tail.size()) << o.err;
    EXPECT_EQ(o.err.substr(o.err.size() - s.err_tail.size()), s.err_tail);
    EXPECT_LT(o.err.size(), 4000u) << "gnuplot's text was not bounded";
  }
}

TEST(Outputs, AFailedWriteOfStandardOutputIsSaid) {
  const auto dir = fresh_dir("full");
  const std::vector<std::string> commands[] = {
      {"check", example("robertson")}, {"--help"}, {"run", "--help"}, {"check", "--help"}, {"sweep", "--help"},
      {"run", example("robertson"), "--to", "10"}, {"sweep", example("robertson"), "--vary", "TEMP=250:300:2", "--to", "10"},
  };
  for (const auto& args : commands) {
    const auto o = kinsim(dir, args, {.before = "", .out = "/dev/full"});
    EXPECT_EQ(o.status, 1) << args[0];
    EXPECT_EQ(o.err, "kinsim: cannot write standard output: No space left on device\n") << args[0];
  }
}

TEST(Outputs, ASweepTooLargeToHoldIsRefusedBeforeItStarts) {
  const auto dir = fresh_dir("huge_sweep");
  auto o = kinsim(dir, {"sweep", example("robertson"), "--vary", "TEMP=250:320:10000000", "--to", "10", "--out", "s.csv"});
  EXPECT_EQ(o.status, 2);
  const std::string head = "kinsim: --vary: 10000000 cases of 101 times would need about ";
  const std::string tail = " GB of memory, more than the 2 GB a sweep may use";
  const std::string line = first_line(o.err);
  ASSERT_EQ(line.rfind(head, 0), 0u) << line;
  ASSERT_GT(line.size(), head.size() + tail.size()) << line;
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
  // At least the rows themselves: cases x times x 3 species x 8 bytes.
  EXPECT_GE(std::stod(line.substr(head.size())), 1e7 * 101 * 3 * 8 / 1e9);
  EXPECT_FALSE(fs::exists(dir / "s.csv"));

  o = kinsim(dir, {"sweep", example("robertson"), "--vary", "TEMP=250:320:100000000000", "--to", "10", "--out", "s.csv"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(first_line(o.err), "kinsim: --vary: 'TEMP=250:320:100000000000': COUNT may be at most ten million");
  EXPECT_FALSE(fs::exists(dir / "s.csv"));
}

#ifndef __SANITIZE_ADDRESS__  // the sanitizer's shadow memory does not fit under a limit
TEST(Outputs, RunningOutOfMemoryIsStatusOneWithAMessage) {
  const auto dir = fresh_dir("no_memory");
  const auto o = kinsim(dir, {"sweep", example("robertson"), "--vary", "TEMP=250:320:1000000", "--to", "10", "--times", "10", "--threads", "1",
                              "--out", "s.csv"},
                        {.before = "ulimit -v 200000; "});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.err, "kinsim: out of memory\n");
  EXPECT_FALSE(fs::exists(dir / "s.csv"));
}
#endif

}  // namespace
