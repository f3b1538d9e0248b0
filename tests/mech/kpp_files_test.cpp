// KPP model files as written: a .def that includes its .spc and .eqn (and
// the atoms), run end to end; include errors with their chain; KPP's own
// models read up to the rate laws this program has.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "mech/compiled.hpp"
#include "mech/parse.hpp"
#include "mech/rate_laws.hpp"
#include "mech/run.hpp"

namespace fs = std::filesystem;

namespace {

fs::path fresh_dir(const std::string& name) {
  const fs::path dir = fs::path(BUILD_DIR) / "kpp_files_test" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

std::string first_line(const mech::ParseResult& r) {
  if (r.diagnostics.empty()) return "";
  const std::string text = mech::render(r.diagnostics[0]);
  return text.substr(0, text.find('\n'));
}

// O3 -> O2 + O with O2 fixed and M folded in: O3(t) = O3(0) exp(-k t),
// and O(t) = O3(0) (1 - exp(-k t)).
TEST(KppFiles, ADefIncludingItsSpeciesAndEquationsRunsToTheClosedForm) {
  const fs::path dir = fresh_dir("def");
  write(dir / "toy.def", "#INCLUDE toy.spc\n#include toy.eqn\n#LOOKATALL\n"
                         "#INITVALUES\nCFACTOR = 1. ;\nO3 = 2.0E+00 ;\nO2 = 5 ;\n"
                         "#INLINE F90_INIT\n  TSTART = 0 ! from the start\n  TEND = TSTART + (2*3)\n"
                         "  DT = 0.5d0\n  TEMP = 270\n#ENDINLINE\n");
  write(dir / "toy.spc", "#INCLUDE atoms\n#DEFVAR\nO3 = 3O ;\nO = O ;\n#DEFFIX\nO2 = 2O ;\n");
  write(dir / "toy.eqn", "#EQUATIONS\n<R1> O3 + hv = O + O2 : 0.25_dp ;\n");
  const auto loaded = mech::load((dir / "toy.def").string());
  ASSERT_TRUE(loaded.ok()) << first_line(loaded.parsed);
  const mech::Mechanism& m = *loaded.parsed.mechanism;
  EXPECT_EQ(m.files().size(), 4u);  // .def, .spc, the built-in atoms, .eqn
  EXPECT_EQ(m.run_defaults().end, 6.0);
  EXPECT_EQ(m.run_defaults().interval, 0.5);
  EXPECT_EQ(m.temperature(), 270.0);
  const mech::Compiled compiled(m);
  mech::RunSettings s;
  s.times = {6.0};
  s.rtol = 1e-10;
  s.atol = 1e-14;
  const auto run = mech::run(compiled, {}, s, {});
  ASSERT_TRUE(run.ok());
  const double decay = std::exp(-0.25 * 6.0);
  EXPECT_NEAR(run.state[*m.species_index("O3")], 2.0 * decay, 1e-8);
  EXPECT_NEAR(run.state[*m.species_index("O")], 2.0 * (1 - decay), 1e-8);
}

TEST(KppFiles, IncludesAreSearchedInTheGivenDirectoriesAndErrorsShowTheChain) {
  const fs::path dir = fresh_dir("search");
  fs::create_directories(dir / "lib");
  write(dir / "lib" / "eqs.eqn", "#EQUATIONS\nA = B : 1 ;\n#INCLUDE missing.eqn\n");
  write(dir / "main.def", "#INCLUDE eqs.eqn\n");
  const auto not_given = mech::load((dir / "main.def").string());
  EXPECT_EQ(first_line(not_given.parsed).rfind((dir / "main.def").string() + ":1:1: error: cannot find 'eqs.eqn'", 0), 0u);
  const auto found = mech::load((dir / "main.def").string(), {(dir / "lib").string()});
  ASSERT_EQ(found.parsed.diagnostics.size(), 1u);
  const mech::Diagnostic& d = found.parsed.diagnostics[0];
  EXPECT_EQ(d.file, (dir / "lib" / "eqs.eqn").string());  // where the text really is
  EXPECT_EQ(d.at.line, 3);
  EXPECT_NE(d.message.find("included from " + (dir / "main.def").string() + ":1"), std::string::npos) << d.message;

  write(dir / "a.eqn", "#INCLUDE b.eqn\n#EQUATIONS\nA = B : 1 ;\n");
  write(dir / "b.eqn", "#INCLUDE a.eqn\n");
  const auto cycle = mech::load((dir / "a.eqn").string());
  EXPECT_NE(first_line(cycle.parsed).find("'a.eqn' includes itself"), std::string::npos) << first_line(cycle.parsed);

  // d0 includes d1, ... d39: a chain past the limit (appended: GCC 12
  // misreads "d" + std::string when inlined).
  for (int i = 0; i < 40; ++i) {
    std::string file = "d", include = "#INCLUDE d";
    file.append(std::to_string(i)).append(".eqn");
    include.append(std::to_string(i + 1)).append(".eqn\n");
    write(dir / file, include);
  }
  const auto deep = mech::load((dir / "d0.eqn").string());
  EXPECT_NE(first_line(deep.parsed).find("includes nest deeper than 32"), std::string::npos) << first_line(deep.parsed);
}

// An include that is there but cannot be read as text says the system's
// reason, not "cannot find"; a byte that is not text is placed in the
// included file itself, with the chain of includes.
TEST(KppFiles, AnIncludeThatIsNoTextFileSaysWhyAtItsOwnPlace) {
  const fs::path dir = fresh_dir("unreadable");
  fs::create_directories(dir / "folder.eqn");
  ASSERT_EQ(mkfifo((dir / "pipe.eqn").c_str(), 0644), 0);
  fs::create_symlink(dir / "loop_b.eqn", dir / "loop_a.eqn");
  fs::create_symlink(dir / "loop_a.eqn", dir / "loop_b.eqn");
  write(dir / "latin1.eqn", "#EQUATIONS\nA = B : 1 ;\n{ caf\xe9 }\n");
  struct Case {
    std::string include;
    std::string file;  // where the diagnostic is
    int line, column;
    std::string message;  // its start
  };
  const std::string main = (dir / "main.def").string();
  const std::vector<Case> cases = {
      {"folder.eqn", main, 1, 1, "cannot read " + (dir / "folder.eqn").string() + ": Is a directory"},
      {"pipe.eqn", main, 1, 1, "cannot read " + (dir / "pipe.eqn").string() + ": not a regular file (a FIFO)"},
      {"loop_a.eqn", main, 1, 1,
       "cannot read " + (dir / "loop_a.eqn").string() + ": " + std::strerror(ELOOP)},
      {"/dev/zero", main, 1, 1, "cannot read /dev/zero: not a regular file (a character device)"},
      {"latin1.eqn", (dir / "latin1.eqn").string(), 3, 6,
       "not a text file: byte 0xe9, included from " + main + ":1"},
  };
  for (const Case& c : cases) {
    write(dir / "main.def", "#INCLUDE " + c.include + "\n");
    const auto loaded = mech::load(main);
    ASSERT_FALSE(loaded.parsed.diagnostics.empty()) << c.include;
    const mech::Diagnostic& d = loaded.parsed.diagnostics[0];
    EXPECT_EQ(d.file, c.file) << c.include;
    EXPECT_EQ(d.at.line, c.line) << c.include;
    EXPECT_EQ(d.at.column, c.column) << c.include;
    EXPECT_EQ(d.message.rfind(c.message, 0), 0u) << d.message;
  }
}

// KPP's own models read without a syntax error; what remains is only a
// call of a rate law (or a variable such as SUN) this program does not
// have yet, and never one it has.
TEST(KppFiles, KppsOwnModelsReadUpToTheRateLawsThisProgramLacks) {
  const fs::path dir = fresh_dir("kpp");
  const std::string untar = "tar xzf '" + std::string(KPP_TARBALL) + "' -C '" + dir.string() + "' --wildcards '*/models/*'";
  if (std::system(untar.c_str()) != 0) GTEST_SKIP() << "no KPP tarball at " << KPP_TARBALL << " (set KINSIM_KPP_TARBALL)";
  const fs::path models = dir / "kpp-3.5.0" / "models";
  for (const char* name : {"small_strato", "saprc99", "saprcnov", "carbon"}) {
    const auto loaded = mech::load((models / (std::string(name) + ".def")).string());
    ASSERT_TRUE(loaded.io_error.empty()) << loaded.io_error;
    for (const mech::Diagnostic& d : loaded.parsed.diagnostics) {
      if (d.severity != mech::Severity::error) continue;
      const bool function = d.message.starts_with("unknown function '");
      const bool variable = d.message.starts_with("unknown variable '");
      EXPECT_TRUE(function || variable) << name << ": " << mech::render(d);
      const std::string called = d.message.substr(18, d.message.find('\'', 18) - 18);
      for (const auto& law : mech::rate_laws()) EXPECT_NE(called, law.name) << name << ": " << mech::render(d);
    }
  }
}

}  // namespace
