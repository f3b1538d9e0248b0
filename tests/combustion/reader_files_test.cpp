// The shared CHEMKIN files read, counted by rate form, and their numbers
// converted to SI as the units of each file say.
#include <cmath>

#include <gtest/gtest.h>

#include "combustion/chemkin/read.hpp"
#include "data_dir.hpp"

namespace ck = combustion::chemkin;

namespace {

constexpr double R = 8.31446261815324;

const ck::Reaction& reaction(const ck::Mechanism& m, const std::string& equation, int nth = 0) {
  for (const auto& r : m.reactions)
    if (r.equation == equation && nth-- == 0) return r;
  throw std::runtime_error("no reaction " + equation);
}

struct Counts {
  const char* file;
  const char* thermo;
  std::size_t elements, species, reactions, irreversible, duplicates, three_body, troe, lindemann, sri, plog, chebyshev;
};

TEST(ChemkinFiles, ReadWithTheirCountsByRateForm) {
  COMBUSTION_REQUIRE_DATA();
  // three_body counts the "+M" reactions; a collider written out on both
  // sides (H+O2+AR<=>HO2+AR) is an elementary termolecular reaction, the same rate.
  const Counts table[] = {
      {"gri30.inp", "gri30_thermo.dat", 5, 53, 325, 16, 6, 12, 26, 3, 0, 0, 0},
      {"h2o2.inp", nullptr, 3, 9, 28, 0, 6, 5, 1, 0, 0, 0, 0},
      {"h2o2-n2.inp", nullptr, 4, 10, 29, 0, 6, 5, 1, 0, 0, 0, 0},
      {"pdep-test.inp", nullptr, 2, 21, 7, 0, 0, 0, 0, 0, 0, 4, 3},
      {"sri-falloff.inp", "dummy-thermo.dat", 3, 8, 2, 0, 0, 0, 0, 0, 2, 0, 0},
  };
  for (const Counts& c : table) {
    SCOPED_TRACE(c.file);
    const auto m = c.thermo ? ck::read(data_file(c.file), data_file(c.thermo)) : ck::read(data_file(c.file));
    Counts got{c.file, c.thermo, m.elements.size(), m.species.size(), m.reactions.size(), 0, 0, 0, 0, 0, 0, 0, 0};
    for (const auto& r : m.reactions) {
      got.irreversible += !r.reversible;
      got.duplicates += r.duplicate;
      got.three_body += r.form == ck::RateForm::three_body;
      got.troe += r.form == ck::RateForm::falloff && r.blend == ck::Blend::troe;
      got.lindemann += r.form == ck::RateForm::falloff && r.blend == ck::Blend::lindemann;
      got.sri += r.form == ck::RateForm::falloff && r.blend == ck::Blend::sri;
      got.plog += r.form == ck::RateForm::plog;
      got.chebyshev += r.form == ck::RateForm::chebyshev;
    }
    EXPECT_EQ(got.elements, c.elements);
    EXPECT_EQ(got.species, c.species);
    EXPECT_EQ(got.reactions, c.reactions);
    EXPECT_EQ(got.irreversible, c.irreversible);
    EXPECT_EQ(got.duplicates, c.duplicates);
    EXPECT_EQ(got.three_body, c.three_body);
    EXPECT_EQ(got.troe, c.troe);
    EXPECT_EQ(got.lindemann, c.lindemann);
    EXPECT_EQ(got.sri, c.sri);
    EXPECT_EQ(got.plog, c.plog);
    EXPECT_EQ(got.chebyshev, c.chebyshev);
  }
}

TEST(ChemkinFiles, GriRatesAndThermoInSiUnits) {
  COMBUSTION_REQUIRE_DATA();
  const auto m = ck::read(data_file("gri30.inp"), data_file("gri30_thermo.dat"));
  // O+H2<=>H+OH  3.870E+04 2.700 6260.00: bimolecular, cm^3/mol/s and cal/mol.
  const auto& r = reaction(m, "O+H2<=>H+OH");
  EXPECT_DOUBLE_EQ(r.rate.a, 3.87e4 * 1e-6);
  EXPECT_DOUBLE_EQ(r.rate.b, 2.7);
  EXPECT_DOUBLE_EQ(r.rate.ea_over_r, 6260 * 4.184 / R);
  // 2O+M<=>O2+M 1.2E17: termolecular with M, (cm^3/mol)^2/s.
  const auto& t = reaction(m, "2O+M<=>O2+M");
  EXPECT_DOUBLE_EQ(t.rate.a, 1.2e17 * 1e-12);
  ASSERT_EQ(t.reactants.size(), 1u);
  EXPECT_EQ(t.reactants[0].coefficient, 2);
  ASSERT_EQ(t.efficiencies.size(), 7u);
  EXPECT_EQ(m.species[t.efficiencies[1].species].name, "H2O");
  EXPECT_DOUBLE_EQ(t.efficiencies[1].value, 15.4);
  // O+CO(+M)<=>CO2(+M): k_inf bimolecular, k0 one order higher; Lindemann.
  const auto& f = reaction(m, "O+CO(+M)<=>CO2(+M)");
  EXPECT_EQ(f.form, ck::RateForm::falloff);
  EXPECT_DOUBLE_EQ(f.rate.a, 1.8e10 * 1e-6);
  EXPECT_DOUBLE_EQ(f.low.a, 6.02e14 * 1e-12);
  EXPECT_DOUBLE_EQ(f.low.ea_over_r, 3000 * 4.184 / R);
  // H+CH2(+M)<=>CH3(+M): TROE with four parameters.
  const auto& troe = reaction(m, "H+CH2(+M)<=>CH3(+M)");
  EXPECT_EQ(troe.blend, ck::Blend::troe);
  EXPECT_TRUE(troe.troe.has_t2);
  EXPECT_DOUBLE_EQ(troe.troe.a, 0.562);
  EXPECT_DOUBLE_EQ(troe.troe.t2, 8552);
  // Species' molar masses from their atoms, per-species midpoints from the file.
  const auto ch4 = *m.find_species("CH4");
  EXPECT_NEAR(m.species[ch4].molar_mass, (12.011 + 4 * 1.008) * 1e-3, 1e-15);
  EXPECT_EQ(m.species[ch4].thermo.t_mid, 1000);
  EXPECT_EQ(m.species[ch4].thermo.t_low, 200);
  EXPECT_DOUBLE_EQ(m.species[ch4].thermo.low[0], 5.14987613);
  EXPECT_DOUBLE_EQ(m.species[ch4].thermo.high[6], 18.437318);
}

TEST(ChemkinFiles, PressureDependentFormsAndLocalUnits) {
  COMBUSTION_REQUIRE_DATA();
  const auto m = ck::read(data_file("pdep-test.inp"));
  // Two expressions at 1 atm are one pressure with two terms.
  const auto& summed = reaction(m, "H+R2=P2A+P2B");
  ASSERT_EQ(summed.plog.size(), 5u);
  EXPECT_EQ(summed.plog[2].pressure, 101325.0);
  ASSERT_EQ(summed.plog[2].terms.size(), 2u);
  EXPECT_DOUBLE_EQ(summed.plog[2].terms[1].a, 1.23e4 * 1e-6);
  EXPECT_DOUBLE_EQ(summed.plog[2].terms[1].ea_over_r, 6335 * 4.184 / R);
  // Local UNITS / kcal /: the energies of this reaction only.
  const auto& kcal = reaction(m, "H+R3=P3A+P3B");
  EXPECT_DOUBLE_EQ(kcal.plog[0].terms[0].ea_over_r, 3.98 * 4184 / R);
  EXPECT_DOUBLE_EQ(kcal.plog.back().terms[0].a, -7.41e30 * 1e-6);
  // UNITS / molec / after the PLOG line still applies to it.
  const auto& molec = reaction(m, "H+R4=H+P4");
  ASSERT_EQ(molec.plog.size(), 1u);
  EXPECT_DOUBLE_EQ(molec.plog[0].terms[0].a, 2.889338e-17 * 1e-6 * 6.02214076e23);
  // Chebyshev: pressures in Pa, log10 k shifted by the bimolecular unit factor.
  const auto& cheb = reaction(m, "R5+H(+m)=P5A+P5B(+m)");
  EXPECT_EQ(cheb.chebyshev.t_terms, 4);
  EXPECT_EQ(cheb.chebyshev.p_terms, 4);
  EXPECT_DOUBLE_EQ(cheb.chebyshev.p_max, 98.69232667160128 * 101325);
  EXPECT_NEAR(cheb.chebyshev.coefficients[0], 8.2883 - 6, 1e-14);
  EXPECT_DOUBLE_EQ(cheb.chebyshev.coefficients[4], 1.9764);
  const auto& uni = reaction(m, "R6(+M)=P6A+P6B(+M)");
  EXPECT_EQ(uni.chebyshev.t_terms, 6);
  EXPECT_DOUBLE_EQ(uni.chebyshev.coefficients[0], -14.428);  // first order: no unit shift
  const auto& per_molecule = reaction(m, "R7+H=P7A+P7B");
  EXPECT_NEAR(per_molecule.chebyshev.coefficients[0], 8.2883 + std::log10(1e-6 * 6.02214076e23), 1e-13);
}

TEST(ChemkinFiles, SriWithBothParameterCountsAndNamedEfficiencies) {
  COMBUSTION_REQUIRE_DATA();
  const auto m = ck::read(data_file("sri-falloff.inp"), data_file("dummy-thermo.dat"));
  const auto& three = m.reactions[0];
  EXPECT_EQ(three.sri.d, 1);
  EXPECT_EQ(three.sri.e, 0);
  EXPECT_DOUBLE_EQ(three.sri.c, 1024);
  const auto& five = m.reactions[1];
  EXPECT_DOUBLE_EQ(five.sri.d, 56);
  EXPECT_DOUBLE_EQ(five.sri.e, 0.7);
  ASSERT_EQ(five.efficiencies.size(), 3u);
  EXPECT_EQ(m.species[five.efficiencies[2].species].name, "R1A");
  EXPECT_EQ(five.efficiencies[2].value, 0.0);
}

}  // namespace
