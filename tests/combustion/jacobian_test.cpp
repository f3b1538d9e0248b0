// The reactor's Jacobian against central differences of its derivative, at
// states inside the ignition front (radicals present, T rising fast).
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "combustion/chemkin/read.hpp"
#include "combustion/reactor/ideal_gas.hpp"
#include "combustion/reactor/ignition.hpp"
#include "data_dir.hpp"

namespace ck = combustion::chemkin;
namespace cr = combustion::reactor;

namespace {

struct Case {
  const char* mechanism;
  const char* thermo;
  double t0;
  const char* mixture;
  double t_front;  // a time inside the front, s
  cr::Closure closure;
};

TEST(ReactorJacobian, MatchesCentralDifferencesInsideTheFront) {
  COMBUSTION_REQUIRE_DATA();
  const Case cases[] = {
      {"h2o2-n2.inp", nullptr, 1000, "H2:2, O2:1, N2:3.76", 3.1e-4, cr::Closure::constant_pressure},
      {"h2o2-n2.inp", nullptr, 1000, "H2:2, O2:1, N2:3.76", 2.9e-4, cr::Closure::constant_volume},
      {"gri30.inp", "gri30_thermo.dat", 1400, "CH4:1, O2:2, N2:7.52", 3.42e-3, cr::Closure::constant_pressure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mechanism);
    SCOPED_TRACE(c.closure == cr::Closure::constant_pressure ? "constant pressure" : "constant volume");
    const auto m = c.thermo ? ck::read(data_file(c.mechanism), data_file(c.thermo)) : ck::read(data_file(c.mechanism));
    cr::Reactor reactor(m, c.closure);
    const std::size_t n = reactor.size();
    std::vector<double> state(n);
    reactor.start(c.t0, 101325, cr::mass_fractions(m, cr::parse_mole_fractions(m, c.mixture)), state);
    cr::IgnitionSettings settings;
    settings.t_end = c.t_front;
    ASSERT_TRUE(cr::IgnitionRun(reactor, settings).run(state).result.ok());
    EXPECT_GT(state[0], c.t0 + 20);  // inside the front, not before it

    std::vector<double> analytic(n * n), sink(1);
    reactor.jacobian(state, ode::MatrixRef<double>(analytic.data(), n, n, -1, -1, sink.data()));
    std::vector<double> up(n), down(n), moved = state;
    for (std::size_t col = 0; col < n; ++col) {
      // Steps no smaller than 1e-9 in a mass fraction: smaller ones would
      // drown in the rounding of dT/dt (~1e8 K/s).
      const double h = 1e-5 * std::max(std::abs(state[col]), col == 0 ? 1.0 : 1e-4);
      moved[col] = state[col] + h;
      reactor.derivative(moved, up);
      moved[col] = state[col] - h;
      reactor.derivative(moved, down);
      moved[col] = state[col];
      double scale = 0;
      std::vector<double> central(n);
      for (std::size_t row = 0; row < n; ++row) {
        central[row] = (up[row] - down[row]) / (2 * h);
        scale = std::max(scale, std::abs(central[row]));
      }
      for (std::size_t row = 0; row < n; ++row)
        EXPECT_NEAR(analytic[row + col * n], central[row], 1e-5 * scale + 1e-300)
            << "d rate " << row << " / d state " << col;
    }
  }
}

}  // namespace
