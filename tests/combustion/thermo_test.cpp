// NASA-7 thermodynamics: the two ranges meet at every GRI-Mech species'
// midpoint, and the fits give the tabulated standard values at 298.15 K.
#include <cmath>

#include <gtest/gtest.h>

#include "combustion/chemkin/read.hpp"
#include "combustion/kinetics/nasa7.hpp"
#include "data_dir.hpp"

namespace ck = combustion::chemkin;
namespace kn = combustion::kinetics;

namespace {

TEST(Nasa7, RangesMeetAtEveryGriMidpoint) {
  COMBUSTION_REQUIRE_DATA();
  const auto m = ck::read(data_file("gri30.inp"), data_file("gri30_thermo.dat"));
  // The fits are continuous only to their printed digits and fitting: the
  // ranges of C3H7 are 4.5e-6 apart relative in cp/R at 1000 K, the worst.
  double worst_cp = 0, worst_h = 0, worst_s = 0;
  for (const auto& s : m.species) {
    SCOPED_TRACE(s.name);
    const double t = s.thermo.t_mid;
    auto gap = [](double low, double high) { return std::abs(low - high) / std::max(1.0, std::abs(high)); };
    const double cp = gap(kn::cp_over_r(s.thermo.low, t), kn::cp_over_r(s.thermo.high, t));
    const double h = gap(kn::h_over_rt(s.thermo.low, t), kn::h_over_rt(s.thermo.high, t));
    const double sr = gap(kn::s_over_r(s.thermo.low, t), kn::s_over_r(s.thermo.high, t));
    EXPECT_LT(cp, 1e-5);
    EXPECT_LT(h, 1e-5);
    EXPECT_LT(sr, 1e-5);
    worst_cp = std::max(worst_cp, cp), worst_h = std::max(worst_h, h), worst_s = std::max(worst_s, sr);
    // The range switches at the midpoint: at it the low one, just above it the high one.
    EXPECT_EQ(kn::cp_over_r(s.thermo, t), kn::cp_over_r(s.thermo.low, t));
    EXPECT_EQ(kn::cp_over_r(s.thermo, std::nextafter(t, 1e9)), kn::cp_over_r(s.thermo.high, std::nextafter(t, 1e9)));
  }
  RecordProperty("worst_cp_over_r_gap", std::to_string(worst_cp));
  RecordProperty("worst_h_over_rt_gap", std::to_string(worst_h));
  RecordProperty("worst_s_over_r_gap", std::to_string(worst_s));
}

TEST(Nasa7, StandardValuesAt298) {
  COMBUSTION_REQUIRE_DATA();
  const auto m = ck::read(data_file("gri30.inp"), data_file("gri30_thermo.dat"));
  constexpr double R = 8.31446261815324, t = 298.15;
  // Standard enthalpies of formation (kJ/mol), entropies and heat capacities
  // (J/(mol K)) of the JANAF/NIST tables.
  struct Row {
    const char* name;
    double h_kj, s, cp;
  } rows[] = {
      {"H2O", -241.826, 188.835, 33.59}, {"CO2", -393.51, 213.79, 37.12}, {"O2", 0, 205.15, 29.38},
      {"N2", 0, 191.61, 29.12},          {"CH4", -74.87, 186.25, 35.69},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto& fit = m.species[*m.find_species(row.name)].thermo;
    EXPECT_NEAR(kn::h_over_rt(fit, t) * R * t / 1000, row.h_kj, 0.5);
    EXPECT_NEAR(kn::s_over_r(fit, t) * R, row.s, 0.3);
    EXPECT_NEAR(kn::cp_over_r(fit, t) * R, row.cp, 0.3);
  }
}

}  // namespace
