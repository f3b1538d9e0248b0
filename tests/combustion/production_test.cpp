// Production rates keep mass and every element: sum W_k wdot_k = 0 and
// sum a_jk wdot_k = 0 for every element j, whatever the state.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "combustion/chemkin/read.hpp"
#include "combustion/kinetics/kinetics.hpp"
#include "data_dir.hpp"

namespace ck = combustion::chemkin;
namespace kn = combustion::kinetics;

namespace {

TEST(ProductionRates, KeepMassAndElementsForGri) {
  COMBUSTION_REQUIRE_DATA();
  kn::Kinetics kinetics(ck::read(data_file("gri30.inp"), data_file("gri30_thermo.dat")));
  const auto& m = kinetics.mechanism();
  std::vector<double> c(m.species.size()), wdot(m.species.size());
  for (double t : {900.0, 1000.0, 1800.0, 2600.0}) {
    SCOPED_TRACE(t);
    // Every species present, at concentrations spread over ten decades.
    for (std::size_t k = 0; k < c.size(); ++k) c[k] = 1e-6 * std::pow(10.0, static_cast<double>((k * 7) % 11));
    kinetics.production_rates(t, c, wdot);
    double mass = 0, scale = 0;
    for (std::size_t k = 0; k < c.size(); ++k)
      mass += m.species[k].molar_mass * wdot[k], scale += m.species[k].molar_mass * std::abs(wdot[k]);
    EXPECT_GT(scale, 0);
    EXPECT_LT(std::abs(mass), 1e-13 * scale);
    for (std::size_t e = 0; e < m.elements.size(); ++e) {
      double net = 0, size = 0;
      for (std::size_t k = 0; k < c.size(); ++k)
        for (const auto& a : m.species[k].atoms)
          if (a.element == e) net += a.count * wdot[k], size += a.count * std::abs(wdot[k]);
      EXPECT_LE(std::abs(net), 1e-13 * size) << m.elements[e].name;
    }
  }
}

}  // namespace
