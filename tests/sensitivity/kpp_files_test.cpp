// Forward sensitivities of KPP's small_strato and of the MCM isoprene file
// against central differences of whole runs of the plain runner, the
// coefficient scaled in the file's own text (support.hpp): through their
// rates of SUN and of the zenith, their fixed species and RO2's coupling.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mech/sensitivity.hpp"
#include "support.hpp"

namespace {

using namespace sensitivity_test;

// The mechanism of `main` with <tag>'s coefficient in `eqn` scaled by factor
// (tag empty: as written).
mech::Mechanism loaded_with(const fs::path& main, const fs::path& eqn, const std::string& text,
                            const std::string& tag, double factor) {
  std::ofstream(eqn) << (tag.empty() ? text : scaled(text, tag, factor));
  auto loaded = mech::load(main.string());
  std::ofstream(eqn) << text;
  EXPECT_TRUE(loaded.ok()) << main;
  return std::move(*loaded.parsed.mechanism);
}

struct Case {
  fs::path main, eqn;
  mech::RunSettings settings;
  std::vector<std::string> tags;     // the directions: rate multipliers
  std::vector<std::string> species;  // compared
  double eps, agreement;
};

// d ln y / d ln k at the end: forward against the central difference.
void compare(const Case& c) {
  const std::string text = read_text(c.eqn);
  const mech::Mechanism m = loaded_with(c.main, c.eqn, text, "", 1);
  const mech::Compiled compiled(m);
  std::vector<mech::SensitivityDirection> directions;
  for (const std::string& tag : c.tags) {
    std::vector<mech::SensitivityDirection> one;
    ASSERT_EQ(mech::parse_directions(compiled, tag, one), "");
    directions.push_back(one[0]);
  }
  const std::size_t n = compiled.species_count();
  std::vector<double> y_end, s_end;
  const auto r = mech::forward_sensitivities(compiled, c.settings, {directions, false, {}},
                                             [&](double, std::span<const double> y, std::span<const double> s, std::span<const double>) {
                                               y_end.assign(y.begin(), y.end());
                                               s_end.assign(s.begin(), s.end());
                                               return true;
                                             });
  ASSERT_TRUE(r.ok()) << (r.errors.empty() ? ode::status_name(r.status) : r.errors[0]);
  const std::vector<double> mid = final_state(m, c.settings);
  ASSERT_FALSE(mid.empty());
  for (std::size_t d = 0; d < directions.size(); ++d) {
    const auto up = final_state(loaded_with(c.main, c.eqn, text, c.tags[d], 1 + c.eps), c.settings);
    const auto down = final_state(loaded_with(c.main, c.eqn, text, c.tags[d], 1 - c.eps), c.settings);
    ASSERT_FALSE(up.empty() || down.empty());
    for (const std::string& name : c.species) {
      const std::size_t i = *m.species_index(name);
      const double fd = (up[i] - down[i]) / (2 * c.eps * mid[i]);
      const double forward = s_end[d * n + i] / y_end[i];
      EXPECT_NEAR(forward, fd, c.agreement * std::fmax(1.0, std::fabs(fd))) << c.tags[d] << " " << name;
    }
  }
}

// small_strato from noon over six hours of its SUN: rtol 1e-10 for both,
// a relative step of 1e-4 (the runs' error over it ~1e-6).
TEST(ForwardSensitivityFiles, SmallStratoAgreesWithDifferencesOfWholeRuns) {
  const fs::path kpp = extracted("forward_strato", "*/models/*");
  if (kpp.empty()) GTEST_SKIP() << "no KPP tarball at " << KPP_TARBALL << " (set KINSIM_KPP_TARBALL)";
  Case c;
  c.main = kpp / "models" / "small_strato.def";
  c.eqn = kpp / "models" / "small_strato.eqn";
  const auto m = mech::load(c.main.string());
  ASSERT_TRUE(m.ok());
  c.settings.t0 = *m.parsed.mechanism->run_defaults().start;
  c.settings.times = {c.settings.t0 + 6 * 3600};
  c.settings.rtol = 1e-10;
  c.settings.atol = 1e-6;
  c.tags = {"R1", "R3", "R8", "R10"};
  c.species = {"O", "O3", "NO", "NO2"};
  c.eps = 1e-4;
  c.agreement = 1e-7;  // measured: 1.5e-8 at most
  compare(c);
}

// The MCM isoprene file from 10:00 to 12:00 of an idealised day (KPP's
// example's air and initial values, its zenith following TIME): rtol 1e-8,
// a relative step of 1e-3.
TEST(ForwardSensitivityFiles, TheMcmAgreesWithDifferencesOfWholeRuns) {
  const fs::path kpp = extracted("forward_mcm", "*/examples/mcm/*");
  if (kpp.empty()) GTEST_SKIP() << "no KPP tarball at " << KPP_TARBALL << " (set KINSIM_KPP_TARBALL)";
  Case c;
  const fs::path mcm = kpp / "examples" / "mcm";
  c.main = mcm / "isoprene.kpp";
  c.eqn = mcm / "mcm_isoprene.eqn";
  std::ofstream(c.main) << "#INCLUDE mcm_isoprene.eqn\n#INTEGRATOR rosenbrock\n";
  mech::RunSettings& s = c.settings;
  s.temperature = 298;
  s.definitions = {{"M", "2.5e19"}, {"O2", "0.21*M"}, {"N2", "0.78*M"}, {"H2O", "1e-2*M"},
                   {"ZENITH", "min(89.5*pi/180, abs(2*pi*TIME/86400 - pi))"}};
  s.initial = {{"O3", 7.5e11}, {"NO2", 2.5e9}, {"CH4", 4.5e13}, {"C5H8", 2.5e10}};
  s.t0 = 10 * 3600;
  s.times = {12 * 3600};
  s.rtol = 1e-8;
  s.atol = 1e-2;
  // NO2 photolysis, O3 + NO, OH + isoprene, an RO2 reaction of the
  // isoprene peroxy radicals.
  c.tags = {"39", "7", "1557", "290"};
  c.species = {"O3", "NO2", "OH", "C5H8"};
  c.eps = 1e-3;
  c.agreement = 1e-6;  // measured: 1.5e-7 at most
  compare(c);
}

}  // namespace
