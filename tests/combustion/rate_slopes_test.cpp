// The analytic temperature and third-body slopes of the rates against
// central differences of the rates themselves: every reaction of every
// shared mechanism, each rate form, Kc, and the production rates' Jacobian.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combustion/chemkin/read.hpp"
#include "combustion/kinetics/kinetics.hpp"
#include "combustion/kinetics/rate_forms.hpp"
#include "combustion/kinetics/rate_slopes.hpp"
#include "data_dir.hpp"

namespace ck = combustion::chemkin;
namespace kn = combustion::kinetics;

namespace {

struct File {
  const char* input;
  const char* thermo;
};
constexpr File files[] = {{"gri30.inp", "gri30_thermo.dat"},
                          {"h2o2.inp", nullptr},
                          {"sri-falloff.inp", "dummy-thermo.dat"},
                          {"pdep-test.inp", nullptr}};

ck::Mechanism read(const File& f) {
  return f.thermo ? ck::read(data_file(f.input), data_file(f.thermo)) : ck::read(data_file(f.input));
}

// Temperatures away from the NASA-7 midpoints (1000 K), where Kc has a kink.
constexpr double temperatures[] = {800, 1500, 2400};

// (f(x + h) - f(x - h)) / 2h, by default h = 1e-4 x: ~1e-8 of the slope
// for these smooth forms.
template <class F>
double central(F f, double x, double h = 0) {
  if (h == 0) h = 1e-4 * x;
  return (f(x + h) - f(x - h)) / ((x + h) - (x - h));
}

TEST(RateSlopes, EveryRateFormMatchesADifferenceOfItsLogarithm) {
  COMBUSTION_REQUIRE_DATA();
  const double pressures[] = {3e3, 101325, 2e6};      // Pa, below, inside and above most tables
  const double colliders[] = {1e-3, 1.0, 40, 1e4};  // mol/m^3, from the low to the high-pressure limit
  for (const File& f : files) {
    const auto m = read(f);
    for (const auto& r : m.reactions)
      for (double t : temperatures) {
        SCOPED_TRACE(std::string(f.input) + " " + r.equation + " at " + std::to_string(t) + " K");
        auto check = [](double analytic, double difference, double floor = 1e-10) {
          EXPECT_NEAR(analytic, difference, 1e-6 * std::abs(difference) + floor);
        };
        check(kn::arrhenius_slope(r.rate, t), central([&](double x) { return std::log(kn::arrhenius(r.rate, x)); }, t));
        if (r.form == ck::RateForm::falloff)
          for (double mc : colliders) {
            const auto s = kn::falloff_slopes(r, t, mc, kn::arrhenius(r.rate, t), kn::arrhenius(r.low, t));
            check(s.t, central([&](double x) { return std::log(kn::falloff_rate(r, x, mc)); }, t));
            check(s.log_m, central([&](double lm) { return std::log(kn::falloff_rate(r, t, std::exp(lm))); },
                                   std::log(mc), 1e-4),
                  1e-9);  // ln k ~ 30 rounds to ~1e-14, over a step of 1e-4
          }
        for (double p : pressures) {
          if (r.form == ck::RateForm::plog)
            check(kn::plog_slope(r.plog, t, p),
                  central([&](double x) { return std::log(std::abs(kn::plog_rate(r.plog, x, p))); }, t));
          if (r.form == ck::RateForm::chebyshev)
            check(kn::chebyshev_slope(r.chebyshev, t, p),
                  central([&](double x) { return std::log(kn::chebyshev_rate(r.chebyshev, x, p)); }, t));
        }
      }
  }
}

TEST(RateSlopes, EquilibriumConstantMatchesADifferenceOfLnKc) {
  COMBUSTION_REQUIRE_DATA();
  for (const File& f : files) {
    kn::Kinetics kinetics(read(f));
    for (std::size_t r = 0; r < kinetics.reactions(); ++r)
      for (double t : temperatures) {
        SCOPED_TRACE(std::string(f.input) + " " + kinetics.mechanism().reactions[r].equation);
        const double difference = central([&](double x) { return std::log(kinetics.equilibrium_constant(r, x)); }, t);
        EXPECT_NEAR(kinetics.equilibrium_constant_slope(r, t), difference, 1e-6 * std::abs(difference) + 1e-12);
      }
  }
}

// d wdot / dC against differences, and d wdot / dT along a path of
// constant pressure (C scaled as 1/T): wdot_t - D C / T. The kinetics holds
// PLOG and Chebyshev rates at their pressure R T sum(C), so the composition
// moves along e_l - C / sum(C), which keeps sum(C): D (e_l - C / sum(C)).
TEST(RateSlopes, ProductionRatesJacobianMatchesDifferences) {
  COMBUSTION_REQUIRE_DATA();
  for (const File& f : files) {
    kn::Kinetics kinetics(read(f));
    const std::size_t n = kinetics.species();
    std::vector<double> c(n), wdot(n), d(n * n), wdot_t(n), up(n), down(n), moved(n);
    for (double t : temperatures) {
      SCOPED_TRACE(std::string(f.input) + " at " + std::to_string(t) + " K");
      // Every species present, 8 mol/m^3 in all (1 atm at 1500 K), over two
      // decades: wider spreads make the differences of the largest rows
      // round beyond the smallest entries.
      for (std::size_t k = 0; k < n; ++k) c[k] = 8 * std::pow(10.0, static_cast<double>((k * 3) % 3) - 1) / n;
      kinetics.composition_jacobian(t, c, wdot, d, wdot_t);
      // Against the largest entry of the column: the differences of wdot
      // round to ~1e-16 of its largest terms.
      auto compare = [&](const std::vector<double>& analytic, const std::string& what) {
        double scale = 0;
        for (std::size_t k = 0; k < n; ++k) scale = std::max(scale, std::abs(moved[k]));
        for (std::size_t k = 0; k < n; ++k)
          EXPECT_NEAR(analytic[k], moved[k], 1e-6 * std::abs(moved[k]) + 1e-7 * scale) << what << ", row " << k;
      };
      double total = 0;
      for (double ck : c) total += ck;
      std::vector<double> column(n), d_c(n);
      for (std::size_t k = 0; k < n; ++k)
        for (std::size_t l = 0; l < n; ++l) d_c[k] += d[k * n + l] * c[l];
      for (std::size_t l = 0; l < n; ++l) {
        const double h = 1e-3 * c[l];  // wdot is near quadratic in C: little truncation, less rounding
        std::vector<double> shifted(n);
        for (int side : {1, -1}) {
          for (std::size_t k = 0; k < n; ++k) shifted[k] = c[k] * (1 - side * h / total) + (k == l ? side * h : 0.0);
          kinetics.production_rates(t, shifted, side > 0 ? up : down);
        }
        for (std::size_t k = 0; k < n; ++k)
          moved[k] = (up[k] - down[k]) / (2 * h), column[k] = d[k * n + l] - d_c[k] / total;
        compare(column, "d wdot / dC of " + kinetics.mechanism().species[l].name);
      }
      auto at = [&](double x, std::vector<double>& out) {
        std::vector<double> scaled(n);
        for (std::size_t k = 0; k < n; ++k) scaled[k] = c[k] * t / x;
        kinetics.production_rates(x, scaled, out);
      };
      const double h = 1e-5 * t;
      at(t + h, up);
      at(t - h, down);
      std::vector<double> path(n);
      for (std::size_t k = 0; k < n; ++k) {
        path[k] = wdot_t[k] - d_c[k] / t;
        moved[k] = (up[k] - down[k]) / ((t + h) - (t - h));
      }
      compare(path, "d wdot / dT at constant pressure");
    }
  }
}

}  // namespace
