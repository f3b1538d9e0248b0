// Ignition at constant pressure against the shared reference results, and
// what a closed adiabatic reactor keeps: enthalpy (constant pressure) or
// energy and density (constant volume), and its element totals.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combustion/chemkin/read.hpp"
#include "combustion/reactor/equivalence_ratio.hpp"
#include "combustion/reactor/ideal_gas.hpp"
#include "combustion/reactor/ignition.hpp"
#include "data_dir.hpp"
#include "reference_csv.hpp"

namespace ck = combustion::chemkin;
namespace cr = combustion::reactor;

namespace {

struct Case {
  const char* id;
  const char* mechanism;
  const char* thermo;  // nullptr: in the mechanism file
  double t0;
  const char* mixture;
};

const Case methane{"ch4_cp_1atm_1400K", "gri30.inp", "gri30_thermo.dat", 1400, "CH4:1, O2:2, N2:7.52"};
const Case hydrogen{"h2_cp_1atm_1000K", "h2o2-n2.inp", nullptr, 1000, "H2:2, O2:1, N2:3.76"};

ck::Mechanism load(const Case& c) {
  return c.thermo ? ck::read(data_file(c.mechanism), data_file(c.thermo)) : ck::read(data_file(c.mechanism));
}

std::vector<double> initial_mass_fractions(const ck::Mechanism& m, const Case& c) {
  return cr::mass_fractions(m, cr::parse_mole_fractions(m, c.mixture));
}

TEST(Ignition, DelayAndEndStateMatchTheReferencesAtRtol1e8) {
  COMBUSTION_REQUIRE_DATA();
  const auto rows = read_csv(data_file("reference/ignition_delays.csv").string());
  for (const Case* c : {&hydrogen, &methane}) {
    SCOPED_TRACE(c->id);
    const auto ref = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.at("case") == c->id; });
    ASSERT_NE(ref, rows.end());
    const auto m = load(*c);
    cr::Reactor reactor(m, cr::Closure::constant_pressure);
    std::vector<double> state(reactor.size());
    reactor.start(c->t0, 101325, initial_mass_fractions(m, *c), state);
    cr::IgnitionSettings settings;
    settings.rtol = 1e-8;
    const auto ignition = cr::IgnitionRun(reactor, settings).run(state);
    ASSERT_TRUE(ignition.result.ok()) << ignition.result.message.data();
    // The reference is good to ~1e-9 relative in the delay and 2e-8 K in T:
    // much tighter than the 1 % and 0.1 K asked for, and met.
    const double tau = std::stod(ref->at("tau_maxdTdt_s"));
    EXPECT_NEAR(ignition.delay / tau, 1, 1e-6);
    EXPECT_NEAR(ignition.max_rate / std::stod(ref->at("dTdt_max_K_s")), 1, 1e-4);
    EXPECT_NEAR(ignition.delay_plus_400 / std::stod(ref->at("tau_T0plus400K_s")), 1, 1e-6);
    EXPECT_NEAR(state[0], std::stod(ref->at("T_end_K")), 1e-3);
  }
}

// Runs c to each time of `ends` (in delays) and checks what the closure keeps.
void check_invariants(const Case& c, cr::Closure closure, double tau) {
  const auto m = load(c);
  const auto y0 = initial_mass_fractions(m, c);
  const double h0 = cr::enthalpy_mass(m, c.t0, y0), u0 = cr::internal_energy_mass(m, c.t0, y0);
  const double rho0 = cr::density(m, c.t0, 101325, y0);
  const auto elements0 = cr::element_moles(m, y0);
  for (double end : {0.5, 0.99, 1.01, 2.0, 1e3}) {
    SCOPED_TRACE(end);
    cr::Reactor reactor(m, closure);
    std::vector<double> state(reactor.size());
    reactor.start(c.t0, 101325, y0, state);
    cr::IgnitionSettings settings;
    settings.rtol = 1e-8;
    settings.t_end = end * tau;
    ASSERT_TRUE(cr::IgnitionRun(reactor, settings).run(state).result.ok());
    const std::vector<double> y(state.begin() + 1, state.end());
    const double t = state[0];
    if (end >= 2) {
      EXPECT_GT(t, c.t0 + 1000);  // it did ignite
    }
    // rtol 1e-8 of cp T is ~0.04 J/kg; crossing the NASA-7 midpoint adds the
    // fits' own jump in h (0.14 J/kg for hydrogen/air at 1000 K).
    if (closure == cr::Closure::constant_pressure) {
      EXPECT_NEAR(cr::enthalpy_mass(m, t, y), h0, 1.0);
      EXPECT_EQ(reactor.pressure(state), 101325);
    } else {
      EXPECT_NEAR(cr::internal_energy_mass(m, t, y), u0, 1.0);
      EXPECT_NEAR(reactor.density(state), rho0, 1e-15);
      EXPECT_NEAR(cr::density(m, t, reactor.pressure(state), y), rho0, 1e-12 * rho0);
    }
    const auto elements = cr::element_moles(m, y);
    for (std::size_t e = 0; e < elements.size(); ++e)
      EXPECT_NEAR(elements[e], elements0[e], 1e-8 * elements0[e] + 1e-15) << m.elements[e].name;
  }
}

TEST(Ignition, ConstantPressureKeepsEnthalpyAndElements) {
  COMBUSTION_REQUIRE_DATA();
  check_invariants(hydrogen, cr::Closure::constant_pressure, 3.1198e-4);
}

TEST(Ignition, ConstantVolumeKeepsEnergyDensityAndElements) {
  COMBUSTION_REQUIRE_DATA();
  check_invariants(hydrogen, cr::Closure::constant_volume, 3.1198e-4);
}

TEST(Ignition, InitialStateFromMoleFractionsAndEquivalenceRatio) {
  COMBUSTION_REQUIRE_DATA();
  // The reference profile's row 0: the initial density and mass fractions.
  const auto rows = read_csv(data_file("reference/profile_h2_cp_1atm_1000K.csv").string());
  const auto m = load(hydrogen);
  const auto y = initial_mass_fractions(m, hydrogen);
  EXPECT_NEAR(cr::density(m, 1000, 101325, y) / std::stod(rows[0].at("rho_kg_m3")), 1, 1e-12);
  EXPECT_NEAR(y[*m.find_species("H2")] / std::stod(rows[0].at("Y_H2")), 1, 1e-12);
  EXPECT_NEAR(y[*m.find_species("O2")] / std::stod(rows[0].at("Y_O2")), 1, 1e-12);
  // phi = 1 of H2 in air is the reference's H2:2, O2:1, N2:3.76; phi = 0.5 doubles the air.
  const auto air = cr::parse_mole_fractions(m, "O2:1, N2:3.76"), fuel = cr::parse_mole_fractions(m, "H2:1");
  const auto stoichiometric = cr::mix_at_equivalence_ratio(m, fuel, air, 1.0);
  const auto lean = cr::mix_at_equivalence_ratio(m, fuel, air, 0.5);
  const auto x = cr::parse_mole_fractions(m, hydrogen.mixture);
  const auto x_lean = cr::parse_mole_fractions(m, "H2:2, O2:2, N2:7.52");
  for (std::size_t k = 0; k < x.size(); ++k) {
    EXPECT_NEAR(stoichiometric[k], x[k], 1e-15) << m.species[k].name;
    EXPECT_NEAR(lean[k], x_lean[k], 1e-15) << m.species[k].name;
  }
  EXPECT_THROW(cr::mix_at_equivalence_ratio(m, fuel, fuel, 1.0), std::invalid_argument);
  EXPECT_THROW(cr::parse_mole_fractions(m, "H2:2, XX:1"), std::invalid_argument);
  EXPECT_THROW(cr::parse_mole_fractions(m, "H2:two"), std::invalid_argument);
  EXPECT_EQ(cr::parse_mole_fractions(m, "H2"), cr::parse_mole_fractions(m, "H2:1"));
}

}  // namespace
