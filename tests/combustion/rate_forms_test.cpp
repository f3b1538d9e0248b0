// Each rate form at a worked value: the formula written out here, step by
// step, from the numbers as the file prints them.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "combustion/chemkin/read.hpp"
#include "combustion/kinetics/kinetics.hpp"
#include "combustion/kinetics/nasa7.hpp"
#include "combustion/kinetics/rate_forms.hpp"
#include "data_dir.hpp"

namespace ck = combustion::chemkin;
namespace kn = combustion::kinetics;

namespace {

constexpr double R = 8.31446261815324, cal = 4.184, atm = 101325;

const ck::Reaction& find(const ck::Mechanism& m, const std::string& equation) {
  for (const auto& r : m.reactions)
    if (r.equation == equation) return r;
  throw std::runtime_error("no reaction " + equation);
}

// A T^b exp(-E/RT) from the file's numbers (cm, mol, cal) and the SI factor.
double by_hand(double a_cgs, double b, double e_cal, double t, double order) {
  return a_cgs * std::pow(1e-6, order - 1) * std::pow(t, b) * std::exp(-e_cal * cal / (R * t));
}

TEST(RateForms, TroeFourParametersAtWorkedValues) {
  COMBUSTION_REQUIRE_DATA();
  const auto m = ck::read(data_file("h2o2.inp"));
  // 2OH(+M)<=>H2O2(+M) 7.4E13 -.37 0; LOW 2.3E18 -.9 -1700; TROE .7346 94 1756 5182.
  const auto& r = find(m, "2OH(+M)<=>H2O2(+M)");
  for (double t : {800.0, 1500.0})
    for (double m_conc : {1.0, 40.0, 4e4}) {
      SCOPED_TRACE(t);
      SCOPED_TRACE(m_conc);
      const double k_inf = by_hand(7.4e13, -0.37, 0, t, 2);
      const double k0 = by_hand(2.3e18, -0.9, -1700, t, 3);
      const double pr = k0 * m_conc / k_inf;
      const double fcent = (1 - 0.7346) * std::exp(-t / 94) + 0.7346 * std::exp(-t / 1756) + std::exp(-5182 / t);
      const double c = -0.4 - 0.67 * std::log10(fcent), n = 0.75 - 1.27 * std::log10(fcent);
      const double f1 = (std::log10(pr) + c) / (n - 0.14 * (std::log10(pr) + c));
      const double f = std::pow(10, std::log10(fcent) / (1 + f1 * f1));
      EXPECT_NEAR(kn::falloff_rate(r, t, m_conc), k_inf * pr / (1 + pr) * f, 1e-13 * k_inf);
    }
}

TEST(RateForms, TroeThreeParametersAndLindemannLimits) {
  COMBUSTION_REQUIRE_DATA();
  const auto m = ck::read(data_file("gri30.inp"), data_file("gri30_thermo.dat"));
  // Every Troe of these files has four parameters; three drop exp(-T**/T):
  // made here from a four-parameter one.
  auto r = find(m, "H+CH2(+M)<=>CH3(+M)");  // TROE .562 91 5836 8552
  r.troe.has_t2 = false;
  const double t = 1200, m_conc = 10;
  const double k_inf = by_hand(6e14, 0, 0, t, 2), k0 = by_hand(1.04e26, -2.76, 1600, t, 3);
  const double pr = k0 * m_conc / k_inf;
  const double fcent = (1 - 0.562) * std::exp(-t / 91) + 0.562 * std::exp(-t / 5836);
  const double c = -0.4 - 0.67 * std::log10(fcent), n = 0.75 - 1.27 * std::log10(fcent);
  const double f1 = (std::log10(pr) + c) / (n - 0.14 * (std::log10(pr) + c));
  EXPECT_NEAR(kn::troe_factor(r.troe, t, pr), std::pow(10, std::log10(fcent) / (1 + f1 * f1)), 1e-14);

  // Lindemann: k0 [M] at low pressure, k_inf at high, their harmonic blend between.
  const auto& lind = find(m, "O+CO(+M)<=>CO2(+M)");  // 1.8E10 0 2385; LOW 6.02E14 0 3000
  const double ki = by_hand(1.8e10, 0, 2385, t, 2), k0l = by_hand(6.02e14, 0, 3000, t, 3);
  for (double mc : {1e-6, 1.0, 1e9}) {
    SCOPED_TRACE(mc);
    EXPECT_NEAR(kn::falloff_rate(lind, t, mc), 1 / (1 / ki + 1 / (k0l * mc)), 1e-13 * ki);
  }
  EXPECT_NEAR(kn::falloff_rate(lind, t, 1e-6) / (k0l * 1e-6), 1, 1e-6);
  EXPECT_NEAR(kn::falloff_rate(lind, t, 1e9) / ki, 1, 1e-6);
}

TEST(RateForms, SriThreeAndFiveParameters) {
  COMBUSTION_REQUIRE_DATA();
  const auto m = ck::read(data_file("sri-falloff.inp"), data_file("dummy-thermo.dat"));
  const double t = 1100, m_conc = 5;
  {
    // 1.0E18 -2 1000; LOW 4.0E25 -3 0; SRI .54 201 1024 (d = 1, e = 0).
    const double k_inf = by_hand(1e18, -2, 1000, t, 2), k0 = by_hand(4e25, -3, 0, t, 3);
    const double pr = k0 * m_conc / k_inf, x = 1 / (1 + std::pow(std::log10(pr), 2));
    const double f = std::pow(0.54 * std::exp(-201 / t) + std::exp(-t / 1024), x);
    EXPECT_NEAR(kn::falloff_rate(m.reactions[0], t, m_conc), k_inf * pr / (1 + pr) * f, 1e-13 * k_inf);
  }
  {
    // 4.0E18 -.5 100; LOW 7.0E26 -1 0; SRI 1.1 700 1234 56 .7.
    const double k_inf = by_hand(4e18, -0.5, 100, t, 2), k0 = by_hand(7e26, -1, 0, t, 3);
    const double pr = k0 * m_conc / k_inf, x = 1 / (1 + std::pow(std::log10(pr), 2));
    const double f = 56 * std::pow(1.1 * std::exp(-700 / t) + std::exp(-t / 1234), x) * std::pow(t, 0.7);
    EXPECT_NEAR(kn::falloff_rate(m.reactions[1], t, m_conc), k_inf * pr / (1 + pr) * f, 1e-12 * k_inf * f);
  }
}

TEST(RateForms, PlogSumsAtAPressureAndInterpolatesInLnP) {
  COMBUSTION_REQUIRE_DATA();
  const auto m = ck::read(data_file("pdep-test.inp"));
  const auto& r = find(m, "H+R2=P2A+P2B");
  const double t = 900;
  // At 1 atm: 1.26e20 -1.83 15003 plus 1.23E+04 2.68 6335. At 10 atm: 1.68e16 -.6 14754 plus 3.31E+08 1.14 8886.
  const double k1 = by_hand(1.26e20, -1.83, 15003, t, 2) + by_hand(1.23e4, 2.68, 6335, t, 2);
  const double k10 = by_hand(1.68e16, -0.6, 14754, t, 2) + by_hand(3.31e8, 1.14, 8886, t, 2);
  EXPECT_NEAR(kn::plog_rate(r.plog, t, atm), k1, 1e-13 * k1);
  EXPECT_NEAR(kn::plog_rate(r.plog, t, 10 * atm), k10, 1e-13 * k10);
  // ln k is linear in ln P: at 10^0.3 atm, 30 % of the way from ln k1 to ln k10.
  const double between = std::exp(std::log(k1) + 0.3 * (std::log(k10) - std::log(k1)));
  EXPECT_NEAR(kn::plog_rate(r.plog, t, std::pow(10, 0.3) * atm), between, 1e-12 * between);
  // Beyond the table the end pressures' values.
  const double k100 = by_hand(1.37e17, -0.79, 17603, t, 2) + by_hand(1.28e6, 1.71, 9774, t, 2);
  EXPECT_NEAR(kn::plog_rate(r.plog, t, 1000 * atm), k100, 1e-13 * k100);
  // A negative expression summed with a positive one: 100 atm of H+R3=P3A+P3B, energies in kcal.
  const auto& neg = find(m, "H+R3=P3A+P3B");
  const double kn100 = by_hand(-7.41e30, -5.54, 12108, t, 2) + by_hand(1.9e15, -0.29, 8306, t, 2);
  EXPECT_NEAR(kn::plog_rate(neg.plog, t, 100 * atm), kn100, 1e-12 * std::abs(kn100));
}

TEST(RateForms, ChebyshevSeriesWrittenOut) {
  COMBUSTION_REQUIRE_DATA();
  const auto m = ck::read(data_file("pdep-test.inp"));
  const auto& r = find(m, "R5+H(+m)=P5A+P5B(+m)");
  const double a[4][4] = {{8.2883, -1.1397, -0.12059, 0.016034},
                          {1.9764, 1.0037, 0.0072865, -0.030432},
                          {0.3177, 0.26889, 0.094806, -0.0076385},
                          {-0.031285, -0.039412, 0.044375, 0.014458}};
  const double t = 1000, p = 2 * atm;
  const double x = (2 / t - 1 / 300.0 - 1 / 2000.0) / (1 / 2000.0 - 1 / 300.0);
  const double pmin = std::log10(0.009869232667160128), pmax = std::log10(98.69232667160128);
  const double y = (2 * std::log10(2.0) - pmin - pmax) / (pmax - pmin);
  const double tx[4] = {1, x, 2 * x * x - 1, 4 * x * x * x - 3 * x};
  const double ty[4] = {1, y, 2 * y * y - 1, 4 * y * y * y - 3 * y};
  double log_k = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) log_k += a[i][j] * tx[i] * ty[j];
  const double k = std::pow(10, log_k) * 1e-6;  // cm^3/mol/s to m^3/mol/s
  EXPECT_NEAR(kn::chebyshev_rate(r.chebyshev, t, p), k, 1e-12 * k);
}

TEST(RateForms, ReverseFromKcWrittenOutByHand) {
  COMBUSTION_REQUIRE_DATA();
  const auto m = ck::read(data_file("h2o2.inp"));
  kn::Kinetics kinetics(m);
  // 2O+M<=>O2+M: dn = -1, so Kc = exp(-(g_O2 - 2 g_O)/RT) * RT/p0, the O and
  // O2 fits of the file evaluated here term by term at 1500 K (high range).
  const double t = 1500;
  auto g_rt = [&](const double (&a)[7]) {
    const double h = a[0] + a[1] * t / 2 + a[2] * t * t / 3 + a[3] * t * t * t / 4 + a[4] * t * t * t * t / 5 + a[5] / t;
    const double s = a[0] * std::log(t) + a[1] * t + a[2] * t * t / 2 + a[3] * t * t * t / 3 + a[4] * t * t * t * t / 4 + a[6];
    return h - s;
  };
  const double o[7] = {2.56942078E+00, -8.59741137E-05, 4.19484589E-08, -1.00177799E-11, 1.22833691E-15, 2.92175791E+04, 4.78433864E+00};
  const double o2[7] = {3.28253784E+00, 1.48308754E-03, -7.57966669E-07, 2.09470555E-10, -2.16717794E-14, -1.08845772E+03, 5.45323129E+00};
  const double kc = std::exp(-(g_rt(o2) - 2 * g_rt(o))) * (R * t / atm);
  std::size_t index = 0;
  while (m.reactions[index].equation != "2O+M<=>O2+M") ++index;
  EXPECT_NEAR(kinetics.equilibrium_constant(index, t), kc, 1e-12 * kc);

  // The reverse coefficient is k_f / Kc, third body included in both.
  std::vector<double> c(m.species.size(), 2.0), kf(m.reactions.size()), kr(m.reactions.size());
  kinetics.rate_coefficients(t, c, kf, kr);
  // [M] with H2 2.4, H2O 15.4, AR .83 and the other six at 1: 2 * (6 + 2.4 + 15.4 + .83).
  const double third = 2 * (6 + 2.4 + 15.4 + 0.83);
  const double k_forward = by_hand(1.2e17, -1, 0, t, 3) * third;
  EXPECT_NEAR(kf[index], k_forward, 1e-13 * k_forward);
  EXPECT_NEAR(kr[index], k_forward / kc, 1e-12 * k_forward / kc);
}

}  // namespace
