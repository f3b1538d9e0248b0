// The Jacobian's storage in mechanism runs (RunSettings::linear): a run with
// the band or the sparse LU reaches the dense run's state within the
// tolerances, automatic keeps every small mechanism dense (and so its
// bits), and picks sparse for a large mechanism coupled at random and the
// band for a tridiagonal chain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/mechanism_generator.hpp"
#include "mech/parse.hpp"
#include "mech/runner.hpp"
#include "mech/settings_check.hpp"

namespace {

mech::Mechanism example(const std::string& name) {
  return *mech::load(std::string(MECHANISMS_DIR) + "/" + name + ".eqn").parsed.mechanism;
}

mech::Mechanism generated(std::size_t species, std::size_t reactions_per_species = 3) {
  auto parsed = mech::parse(
      support::generated_mechanism({.species = species, .reactions = reactions_per_species * species}), "g.eqn");
  EXPECT_TRUE(parsed.ok());
  return *parsed.mechanism;
}

// S0 <-> S1 <-> ... <-> S(n-1): J is tridiagonal.
mech::Mechanism chain(std::size_t species) {
  std::string text = "#EQUATIONS\n";
  for (std::size_t i = 0; i + 1 < species; ++i) {
    std::string a = "S", b = "S";
    a += std::to_string(i);
    b += std::to_string(i + 1);
    text.append(a).append(" = ").append(b).append(" : 1 ;\n").append(b).append(" = ").append(a).append(" : 2 ;\n");
  }
  text += "#INITVALUES\nS0 = 1 ;\n";
  auto parsed = mech::parse(text, "chain.eqn");
  EXPECT_TRUE(parsed.ok());
  return *parsed.mechanism;
}

struct Rows {
  std::vector<double> rows;
  ode::Storage storage;
};

Rows run(const mech::Compiled& compiled, mech::RunSettings settings, mech::Linear linear) {
  settings.linear = linear;
  mech::Runner runner(compiled, settings);
  Rows r{std::vector<double>(settings.times.size() * compiled.species_count()), ode::Storage::automatic};
  EXPECT_TRUE(runner.run({}, r.rows).ok()) << runner.solver_result().message.data();
  r.storage = runner.solver_result().storage;
  return r;
}

struct Case {
  const char* name;
  mech::Mechanism mechanism;
  double end;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  out.push_back({"robertson", example("robertson"), 1e5});
  out.push_back({"pollu", example("pollu"), 60});
  out.push_back({"oregonator", example("oregonator"), 100});
  out.push_back({"no_no2_o3", example("no_no2_o3"), 3600});
  out.push_back({"generated 120", generated(120), 10});
  return out;
}

TEST(LinearStorage, BandAndSparseRunsReachTheDenseRunsStates) {
  for (const Case& c : cases()) {
    const mech::Compiled compiled(c.mechanism);
    mech::RunSettings settings;
    settings.times = {0.0, c.end / 100, c.end};
    settings.rtol = 1e-8;
    settings.atol = 1e-20;
    const Rows dense = run(compiled, settings, mech::Linear::dense);
    ASSERT_EQ(dense.storage, ode::Storage::dense) << c.name;
    for (const auto& [linear, storage] : {std::pair{mech::Linear::band, ode::Storage::band},
                                          std::pair{mech::Linear::sparse, ode::Storage::sparse}}) {
      const Rows other = run(compiled, settings, linear);
      EXPECT_EQ(other.storage, storage) << c.name;
      double scale = 0;
      for (const double v : dense.rows) scale = std::max(scale, std::fabs(v));
      for (std::size_t i = 0; i < dense.rows.size(); ++i)
        ASSERT_NEAR(other.rows[i], dense.rows[i], 100 * settings.rtol * (std::fabs(dense.rows[i]) + 1e-6 * scale))
            << c.name << " " << mech::linear_name(linear) << " entry " << i;
    }
  }
}

TEST(LinearStorage, AutomaticKeepsSmallMechanismsDenseAndTheirBits) {
  for (const Case& c : cases()) {
    const mech::Compiled compiled(c.mechanism);
    if (compiled.species_count() >= mech::AUTOMATIC_MIN_SPECIES) continue;
    EXPECT_EQ(mech::plan_linear(compiled, mech::Linear::automatic).storage, mech::Linear::dense) << c.name;
    mech::RunSettings settings;
    settings.times = {0.0, c.end};
    const Rows automatic = run(compiled, settings, mech::Linear::automatic), dense = run(compiled, settings, mech::Linear::dense);
    EXPECT_EQ(automatic.storage, ode::Storage::dense) << c.name;
    EXPECT_EQ(0, std::memcmp(automatic.rows.data(), dense.rows.data(), dense.rows.size() * sizeof(double))) << c.name;
  }
}

TEST(LinearStorage, AutomaticPicksSparseForALargeMechanismAndTheBandForAChain) {
  // Two reactions a species: the factors hold 17 281 of the 90 000 entries.
  const mech::Mechanism big = generated(300, 2), narrow = chain(80);
  const mech::Compiled large(big), linked(narrow);
  const mech::LinearPlan sparse = mech::plan_linear(large, mech::Linear::automatic);
  EXPECT_EQ(sparse.storage, mech::Linear::sparse);
  EXPECT_LT(sparse.bytes, 300u * 300u * 8u);  // less than the dense Jacobian alone
  EXPECT_GE(sparse.factor_entries, sparse.nonzeros);
  const mech::LinearPlan band = mech::plan_linear(linked, mech::Linear::automatic);
  EXPECT_EQ(band.storage, mech::Linear::band);
  EXPECT_EQ(band.lower, 1);
  EXPECT_EQ(band.upper, 1);
  // The chain's pattern: the diagonal and its two neighbours, no fill.
  EXPECT_EQ(band.nonzeros, 80u + 2 * 79u);
  EXPECT_EQ(band.factor_entries, band.nonzeros);
  // What is asked for is what a run gets.
  EXPECT_EQ(mech::plan_linear(large, mech::Linear::dense).bytes, 2u * 300u * 300u * 8u);
  EXPECT_EQ(mech::plan_linear(linked, mech::Linear::sparse).storage, mech::Linear::sparse);
}

TEST(LinearStorage, EachWordNamesOneStorage) {
  for (const mech::Linear l : {mech::Linear::dense, mech::Linear::band, mech::Linear::sparse, mech::Linear::automatic}) {
    mech::Linear read = l == mech::Linear::dense ? mech::Linear::sparse : mech::Linear::dense;
    EXPECT_TRUE(mech::linear_from_name(mech::linear_name(l), read));
    EXPECT_EQ(read, l);
  }
  mech::Linear read = mech::Linear::band;
  for (const char* bad : {"", "automatic", "Dense", "sparse ", "klu"}) EXPECT_FALSE(mech::linear_from_name(bad, read)) << bad;
  EXPECT_EQ(read, mech::Linear::band);
}

}  // namespace
