// The equilibrium at fixed enthalpy and pressure: against the shared
// references' equilibrium states, as a property (every reversible reaction
// of the mechanism balanced, elements and enthalpy kept), and as the end
// state of the adiabatic constant-pressure reactor.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combustion/chemkin/read.hpp"
#include "combustion/kinetics/kinetics.hpp"
#include "combustion/reactor/equilibrium.hpp"
#include "combustion/reactor/ideal_gas.hpp"
#include "combustion/reactor/ignition.hpp"
#include "data_dir.hpp"
#include "reference_csv.hpp"

namespace ck = combustion::chemkin;
namespace cr = combustion::reactor;
namespace kn = combustion::kinetics;

namespace {

struct Case {
  const char* id;
  const char* mechanism;
  const char* thermo;
  double t0;
  const char* mixture;
};
constexpr Case cases[] = {
    {"h2_cp_1atm_1000K", "h2o2-n2.inp", nullptr, 1000, "H2:2, O2:1, N2:3.76"},
    {"ch4_cp_1atm_1400K", "gri30.inp", "gri30_thermo.dat", 1400, "CH4:1, O2:2, N2:7.52"},
};

ck::Mechanism load(const Case& c) {
  return c.thermo ? ck::read(data_file(c.mechanism), data_file(c.thermo)) : ck::read(data_file(c.mechanism));
}

// A column of the reference's equilibrium table: quantity -> value.
std::map<std::string, double> reference_column(const Case& c, const std::string& column) {
  std::map<std::string, double> values;
  for (const auto& row : read_csv(data_file(("reference/equilibrium_" + std::string(c.id) + ".csv").c_str()).string()))
    values[row.at("quantity")] = std::stod(row.at(column));
  return values;
}

TEST(Equilibrium, FromTheUnburntMixtureMatchesTheReferenceEquilibrium) {
  COMBUSTION_REQUIRE_DATA();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto m = load(c);
    const auto y0 = cr::mass_fractions(m, cr::parse_mole_fractions(m, c.mixture));
    const auto eq = cr::equilibrium_hp(m, c.t0, 101325, y0);
    ASSERT_TRUE(eq.converged) << eq.iterations << " iterations";
    const auto ref = reference_column(c, "equilibrate_HP");
    EXPECT_NEAR(eq.temperature, ref.at("T_K"), 1e-6 * ref.at("T_K"));
    for (std::size_t k = 0; k < m.species.size(); ++k)
      EXPECT_NEAR(eq.mole_fractions[k], ref.at("X_" + m.species[k].name), 1e-8) << m.species[k].name;
  }
}

TEST(Equilibrium, BalancesEveryReactionAndKeepsElementsAndEnthalpy) {
  COMBUSTION_REQUIRE_DATA();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto m = load(c);
    const double p = 1e6;  // away from p0, where ln(p/p0) enters
    const auto y0 = cr::mass_fractions(m, cr::parse_mole_fractions(m, c.mixture));
    const auto eq = cr::equilibrium_hp(m, c.t0, p, y0);
    ASSERT_TRUE(eq.converged);
    EXPECT_GT(eq.temperature, c.t0 + 1000);
    EXPECT_NEAR(cr::enthalpy_mass(m, eq.temperature, eq.mass_fractions), cr::enthalpy_mass(m, c.t0, y0), 1e-6);
    const auto b0 = cr::element_moles(m, y0), b = cr::element_moles(m, eq.mass_fractions);
    for (std::size_t j = 0; j < b0.size(); ++j) EXPECT_NEAR(b[j], b0[j], 1e-12 * (b0[j] + 1)) << m.elements[j].name;
    // At equilibrium every reversible reaction's net rate vanishes against
    // its forward rate: Kc from the rates' own thermodynamics, apart from
    // the potentials the solver used.
    kn::Kinetics kinetics(m);
    const double rho = cr::density(m, eq.temperature, p, eq.mass_fractions);
    std::vector<double> conc(m.species.size()), kf(m.reactions.size()), kr(m.reactions.size()), q(m.reactions.size());
    for (std::size_t k = 0; k < conc.size(); ++k) conc[k] = rho * eq.mass_fractions[k] / m.species[k].molar_mass;
    kinetics.rate_coefficients(eq.temperature, conc, kf, kr);
    kinetics.rates_of_progress(eq.temperature, conc, q);
    for (std::size_t i = 0; i < m.reactions.size(); ++i) {
      if (!m.reactions[i].reversible || m.reactions[i].reverse) continue;
      double forward = kf[i];
      for (const auto& term : m.reactions[i].reactants) forward *= std::pow(conc[term.species], term.coefficient);
      if (forward == 0) continue;
      EXPECT_LT(std::abs(q[i]), 1e-9 * forward) << m.reactions[i].equation;
    }
  }
}

TEST(Equilibrium, TheReactorEndsAtTheEquilibrium) {
  COMBUSTION_REQUIRE_DATA();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto m = load(c);
    cr::Reactor reactor(m, cr::Closure::constant_pressure);
    std::vector<double> state(reactor.size());
    const auto y0 = cr::mass_fractions(m, cr::parse_mole_fractions(m, c.mixture));
    reactor.start(c.t0, 101325, y0, state);
    cr::IgnitionSettings settings;
    ASSERT_TRUE(cr::IgnitionRun(reactor, settings).run(state).result.ok());
    const std::vector<double> y_end(state.begin() + 1, state.end());
    // From the end state itself: the solver must walk to the equilibrium of
    // the initial h and elements, not stay where it starts.
    const auto eq = cr::equilibrium_hp(m, c.t0, 101325, y0, state[0], y_end);
    ASSERT_TRUE(eq.converged);
    EXPECT_LT(cr::max_mole_fraction_difference(cr::mole_fractions(m, y_end), eq.mole_fractions), 1e-6);
    EXPECT_NEAR(state[0], eq.temperature, 1e-3);
  }
}

}  // namespace
