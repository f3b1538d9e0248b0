// The whole course of the two reference ignitions: temperature and the major
// mass fractions at the reference's 200 output times, away from the front.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combustion/chemkin/read.hpp"
#include "combustion/reactor/ideal_gas.hpp"
#include "combustion/reactor/reactor.hpp"
#include "data_dir.hpp"
#include "ode/solver.hpp"
#include "reference_csv.hpp"

namespace ck = combustion::chemkin;
namespace cr = combustion::reactor;

namespace {

// A null thermo means the mechanism file carries its own thermo data. tau is the ignition delay in
// seconds, used only to place the window of rows left out around the front.
struct Case {
  const char* profile;
  const char* mechanism;
  const char* thermo;
  double t0, tau;
  const char* mixture;
};

TEST(IgnitionProfile, TemperatureAndMajorSpeciesAwayFromTheFront) {
  COMBUSTION_REQUIRE_DATA();
  const Case cases[] = {
      {"reference/profile_h2_cp_1atm_1000K.csv", "h2o2-n2.inp", nullptr, 1000, 3.1198e-4, "H2:2, O2:1, N2:3.76"},
      {"reference/profile_ch4_cp_1atm_1400K.csv", "gri30.inp", "gri30_thermo.dat", 1400, 3.4375e-3,
       "CH4:1, O2:2, N2:7.52"},
  };
  constexpr double rtol = 1e-8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    const auto rows = read_csv(data_file(c.profile).string());
    const auto m = c.thermo ? ck::read(data_file(c.mechanism), data_file(c.thermo)) : ck::read(data_file(c.mechanism));
    cr::Reactor reactor(m, cr::Closure::constant_pressure);
    const std::size_t n = reactor.size();
    std::vector<double> state(n);
    reactor.start(c.t0, 101325, cr::mass_fractions(m, cr::parse_mole_fractions(m, c.mixture)), state);
    std::vector<double> times;
    // Row 0 is the initial state, which reactor.start already supplies, so the output times begin
    // at row 1 and times[r] belongs to rows[r + 1].
    for (std::size_t r = 1; r < rows.size(); ++r) times.push_back(std::stod(rows[r].at("t_s")));
    // out holds one block of n values per output time, temperature first and then the mass
    // fractions. With atol at 1e-20, rtol governs a mass fraction down to about 1e-12, since 1e-8
    // * 1e-12 = 1e-20.
    std::vector<double> out(times.size() * n), atol(n, 1e-20);
    atol[0] = 1e-10;
    ode::Settings<> settings;
    settings.rtol = rtol;
    settings.atol_each = atol;
    // Holds because both lambdas below ignore their time argument.
    settings.autonomous = true;
    settings.max_steps = 1000000;
    auto rhs = [&](double, std::span<const double> y, std::span<double> dy) { reactor.derivative(y, dy); };
    auto jac = [&](double, std::span<const double> y, ode::MatrixRef<double> j) { reactor.jacobian(y, j); };
    ode::Solver<> solver(n, ode::Method::rodas5p);
    const auto result = solver.integrate(ode::Problem{rhs, jac}, 0.0, std::span(state), std::span<const double>(times),
                                         std::span(out), settings);
    ASSERT_TRUE(result.ok()) << result.message.data();
    std::size_t compared = 0;
    for (std::size_t r = 0; r < times.size(); ++r) {
      // Inside the front a time error eps moves T by eps t dT/dt: those rows are left out.
      if (std::abs(times[r] - c.tau) < 0.1 * c.tau) continue;
      const auto& ref = rows[r + 1];
      SCOPED_TRACE(times[r]);
      const double* y = &out[r * n];
      // The allowance is relative: 1e-7 of T, or 1e-4 K at 1000 K.
      EXPECT_NEAR(y[0], std::stod(ref.at("T_K")), 10 * rtol * y[0]);
      for (const auto& [column, text] : ref) {
        if (column.rfind("Y_", 0) != 0) continue;
        const double expected = std::stod(text);
        if (expected < 1e-3) continue;  // the major species only
        // Column Y_H2 looks up species H2; the 1 skips the temperature at the head of the block.
        const double got = y[1 + *m.find_species(column.substr(2))];
        EXPECT_NEAR(got, expected, 10 * rtol * expected) << column;
        ++compared;
      }
    }
    // Without this count, a profile whose rows or columns were all skipped would pass with no mass
    // fraction checked.
    EXPECT_GT(compared, 300u);  // some hundred rows of three or four majors each
  }
}

}  // namespace
