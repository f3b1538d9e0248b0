// KPP's small_strato run as its file gives it, checked against the
// chemistry rather than against another program: at noon of day 2 NO, NO2
// and O3 are in their photostationary state, with the rate coefficients
// taken from the file's own text here (not through the program's rate
// evaluator), and at night, when SUN is 0, NO2 is not photolysed and NO is
// gone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "mech/compiled.hpp"
#include "mech/parse.hpp"
#include "mech/run.hpp"

namespace fs = std::filesystem;

namespace {

// The leading constant of reaction TAG's rate in the .eqn text, e.g.
// "<R8>  NO + O3 = NO2 + O2 : (6.062E-15);" gives 6.062e-15, and whether
// the rest of the rate is SUN.
double constant_of(const std::string& eqn, const std::string& tag, std::string* rest) {
  // Read by hand rather than with <regex>, whose std::function g++ 12
  // warns of under the sanitizers.
  const std::size_t at = eqn.find("<" + tag + ">");
  if (at == std::string::npos) return -1;
  const std::size_t colon = eqn.find(':', at), open = eqn.find('(', colon), close = eqn.find(')', open);
  const std::size_t end = eqn.find(';', close);
  if (colon == std::string::npos || open == std::string::npos || close == std::string::npos || end == std::string::npos)
    return -1;
  if (eqn.find_first_not_of(" \t", colon + 1) != open) return -1;
  std::string tail = eqn.substr(close + 1, end - close - 1);
  tail.erase(0, tail.find_first_not_of(" \t"));
  tail.erase(tail.find_last_not_of(" \t") + 1);
  *rest = tail;
  return std::stod(eqn.substr(open + 1, close - open - 1));
}

TEST(KppPhotostationary, SmallStratoAtNoonAndAtNightOfDayTwo) {
  const fs::path dir = fs::path(BUILD_DIR) / "kpp_photostationary_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string untar = "tar xzf '" + std::string(KPP_TARBALL) + "' -C '" + dir.string() +
                            "' --wildcards '*/models/small_strato.*' 2>/dev/null";
  if (std::system(untar.c_str()) != 0) GTEST_SKIP() << "no KPP tarball at " << KPP_TARBALL << " (set KINSIM_KPP_TARBALL)";
  const fs::path models = dir / "kpp-3.5.0" / "models";

  std::ostringstream text;
  text << std::ifstream(models / "small_strato.eqn").rdbuf();
  std::string r8_rest, r9_rest, r10_rest;
  const double k8 = constant_of(text.str(), "R8", &r8_rest);     // NO + O3 = NO2 + O2
  const double k9 = constant_of(text.str(), "R9", &r9_rest);     // NO2 + O = NO + O2
  const double j10 = constant_of(text.str(), "R10", &r10_rest);  // NO2 + hv = NO + O
  ASSERT_GT(k8, 0);
  ASSERT_GT(k9, 0);
  ASSERT_GT(j10, 0);
  ASSERT_EQ(r8_rest, "");
  ASSERT_EQ(r9_rest, "");
  ASSERT_EQ(r10_rest, "* SUN");  // SUN is 1 at noon, 0 before 4:30 and after 19:30

  const auto loaded = mech::load((models / "small_strato.def").string());
  ASSERT_TRUE(loaded.ok());
  const mech::Mechanism& m = *loaded.parsed.mechanism;
  const mech::Compiled compiled(m);
  mech::RunSettings s;
  ASSERT_TRUE(m.run_defaults().start.has_value());
  s.t0 = *m.run_defaults().start;  // noon of day 0
  const double day = 86400, noon2 = 2 * day + 12 * 3600, night2 = 2 * day + 2 * 3600;
  s.times = {night2, noon2};
  s.rtol = 1e-8;
  s.atol = 1e-3;  // molecules cm-3
  std::map<double, std::vector<double>> rows;
  const auto run = mech::run(compiled, {}, s, [&](double t, std::span<const double> y) {
    rows[t].assign(y.begin(), y.end());
    return true;
  });
  ASSERT_TRUE(run.ok()) << run.solver.message.data();
  ASSERT_EQ(rows.count(noon2), 1u);
  const auto at = [&](double t, const char* name) { return rows[t][*m.species_index(name)]; };

  // Noon: NO is made from NO2 by photolysis and by O, and taken back by
  // O3, as fast as it is made (NOx repartitions within minutes, the day
  // changes over hours).
  const double made = (j10 * 1.0 + k9 * at(noon2, "O")) * at(noon2, "NO2");
  const double taken = k8 * at(noon2, "NO") * at(noon2, "O3");
  EXPECT_NEAR(taken / made, 1.0, 1e-3) << "made " << made << ", taken " << taken;
  EXPECT_GT(at(noon2, "NO"), 1e8);

  // 2:00, night: J(NO2) = 0, nothing makes NO (O is gone too), and O3
  // has taken it below a molecule per cm3 since sunset.
  EXPECT_LT(std::abs(at(night2, "NO")), 1.0);
  EXPECT_LT(std::abs(at(night2, "O")), 1.0);
  EXPECT_GT(at(night2, "NO2"), 1e9);
}

}  // namespace
