// Mechanism runs keep every species at or above zero: KPP's SAPRC file at
// an atol of 1 molecule cm-3 dips below zero at its first sunrise and then
// fails with "step too small" unless they do; kept non-negative it runs
// through, as close to a tight run as its tolerance asks. Runs that never
// dip are the same bits either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mech/compiled.hpp"
#include "mech/conservation.hpp"
#include "mech/parse.hpp"
#include "mech/run.hpp"

namespace fs = std::filesystem;

namespace {

struct Rows {
  mech::RunResult result;
  std::vector<double> values;  // row after row
};

Rows run(const mech::Mechanism& m, mech::RunSettings s) {
  const mech::Compiled compiled(m);
  Rows rows;
  rows.result = mech::run(compiled, mech::conserved_totals(m), s, [&](double, std::span<const double> y) {
    rows.values.insert(rows.values.end(), y.begin(), y.end());
    return true;
  });
  return rows;
}

// Every hour of the file's two days.
mech::RunSettings hourly(const mech::Mechanism& m, double rtol, double atol, bool non_negative) {
  mech::RunSettings s;
  s.t0 = *m.run_defaults().start;
  for (double t = s.t0 + 3600; t <= *m.run_defaults().end; t += 3600) s.times.push_back(t);
  s.rtol = rtol;
  s.atol = atol;
  s.non_negative = non_negative;
  return s;
}

TEST(NonNegative, SaprcAtAnAtolOfOneRunsThroughItsSunrisesKeptNonNegative) {
  const fs::path dir = fs::path(BUILD_DIR) / "non_negative_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string untar =
      "tar xzf '" + std::string(KPP_TARBALL) + "' -C '" + dir.string() + "' --wildcards '*/models/saprcnov*' '*/models/atoms*'";
  if (std::system(untar.c_str()) != 0) GTEST_SKIP() << "no KPP tarball at " << KPP_TARBALL;
  const auto loaded = mech::load((dir / "kpp-3.5.0" / "models" / "saprcnov.def").string());
  ASSERT_TRUE(loaded.ok()) << loaded.io_error;
  const mech::Mechanism& m = *loaded.parsed.mechanism;

  const Rows unguarded = run(m, hourly(m, 1e-3, 1.0, false));
  EXPECT_EQ(unguarded.result.solver.status, ode::Status::step_too_small) << unguarded.result.solver.message.data();

  const Rows kept = run(m, hourly(m, 1e-3, 1.0, true));
  ASSERT_TRUE(kept.result.ok()) << kept.result.solver.message.data();
  const Rows tight = run(m, hourly(m, 1e-8, 1e-3, true));
  ASSERT_TRUE(tight.result.ok()) << tight.result.solver.message.data();
  ASSERT_EQ(kept.values.size(), tight.values.size());
  const std::size_t n = m.species().size();
  // The ozone cycle's species, each row within ten times rtol of the tight run
  // (relative, floor 1e3 molecules cm-3), and no species below zero by more than atol.
  for (const char* name : {"O3", "NO2", "NO", "HNO3", "HCHO"}) {
    const std::size_t s = *m.species_index(name);
    double worst = 0;
    for (std::size_t r = s; r < kept.values.size(); r += n)
      worst = std::max(worst, std::fabs(kept.values[r] - tight.values[r]) / std::max(std::fabs(tight.values[r]), 1e3));
    EXPECT_LT(worst, 1e-2) << name;
  }
  EXPECT_GE(*std::min_element(kept.values.begin(), kept.values.end()), -1.0);
}

TEST(NonNegative, RunsThatNeverDipAreTheSameBitsEitherWay) {
  for (const char* name : {"pollu", "oregonator", "robertson"}) {
    const auto loaded = mech::load(std::string(MECHANISMS_DIR) + "/" + name + ".eqn");
    ASSERT_TRUE(loaded.ok()) << name;
    const mech::Mechanism& m = *loaded.parsed.mechanism;
    mech::RunSettings s;
    for (int k = 1; k <= 40; ++k) s.times.push_back(k * 1.5);
    s.rtol = 1e-6;
    s.atol = 1e-10;
    s.non_negative = false;
    const Rows free = run(m, s);
    s.non_negative = true;
    const Rows kept = run(m, s);
    ASSERT_TRUE(free.result.ok() && kept.result.ok()) << name;
    ASSERT_GE(*std::min_element(free.values.begin(), free.values.end()), 0.0) << name << " dips: pick another run";
    EXPECT_EQ(kept.values, free.values) << name;
    EXPECT_EQ(kept.result.solver.stats.accepted, free.result.solver.stats.accepted) << name;
  }
}

}  // namespace
