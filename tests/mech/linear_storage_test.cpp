// The Jacobian's storage in mechanism runs (RunSettings::linear): a run with
// the band or the sparse LU reaches the dense run's state within the
// tolerances, automatic keeps every small mechanism dense (and so its
// bits), picks sparse for a large mechanism coupled at random and for a
// chain with a few long reactions, the band for a tridiagonal chain (the
// choice's own boundaries: tests/ode/linalg/storage_choice_test.cpp); the
// sparse ordering is made only where sparse may be picked; one that would not
// fit is refused with the bytes it would need, and a report counts it unmade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/mechanism_generator.hpp"
#include "mech/parse.hpp"
#include "mech/runner.hpp"
#include "mech/settings_check.hpp"
#include "ode/linalg/storage_choice.hpp"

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
std::string chain_text(std::size_t species) {
  std::string text = "#EQUATIONS\n";
  for (std::size_t i = 0; i + 1 < species; ++i) {
    std::string a = "S", b = "S";
    a += std::to_string(i);
    b += std::to_string(i + 1);
    text.append(a).append(" = ").append(b).append(" : 1 ;\n").append(b).append(" = ").append(a).append(" : 2 ;\n");
  }
  text += "#INITVALUES\nS0 = 1 ;\n";
  return text;
}

mech::Mechanism chain(std::size_t species) {
  auto parsed = mech::parse(chain_text(species), "chain.eqn");
  EXPECT_TRUE(parsed.ok());
  return *parsed.mechanism;
}

// The entries of the pattern on the diagonal (the sparse LU adds the rest).
std::size_t diagonal_entries(const mech::Compiled& compiled) {
  std::size_t count = 0;
  for (const mech::JacobianPosition& p : compiled.jacobian_pattern()) count += p.row == p.column;
  return count;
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

// RO2 = A + B and HALF = A/2: two quantities of the state, so two terms.
const char* SUMS =
    "#DEFVAR\nA = IGNORE ;\nB = IGNORE ;\nC = IGNORE ;\nD = IGNORE ;\nE = IGNORE ;\n"
    "#INLINE F90_RCONST\n  RO2 = C(ind_A) + C(ind_B)\n  HALF = 0.5*C(ind_A)\n#ENDINLINE\n"
    "#EQUATIONS\nA = E : 0.5 ;\nB = E : 0.1 ;\nE = A : 0.05 ;\nC = D : 1e-1*RO2 ;\nD = C : 3e-2*HALF ;\n"
    "A + C = B : 1e-2*RO2*RO2 ;\n"
    "#INITVALUES\nA = 1 ;\nB = 2 ;\nC = 3 ;\n";

// The coupling changes the steps (a Jacobian without it takes others and
// lands elsewhere within the tolerance): the band and sparse runs take the
// dense run's steps and reach its rows to rounding.
TEST(LinearStorage, CoefficientsOfSumsRunAsALowRankPartToTheDenseRunsRounding) {
  const auto parsed = mech::parse(SUMS, "sums.eqn");
  ASSERT_TRUE(parsed.ok());
  const mech::Compiled compiled(*parsed.mechanism);
  ASSERT_EQ(compiled.coupling_rank(), 2u);
  struct Run {
    std::vector<double> rows;
    ode::Stats stats;
    std::size_t low_rank;
  };
  const auto run_with = [&](mech::Linear linear) {
    mech::RunSettings settings;
    settings.times = {0.0, 1.0, 10.0, 40.0};
    settings.rtol = 1e-5;
    settings.atol = 1e-12;
    settings.linear = linear;
    mech::Runner runner(compiled, settings);
    Run r{std::vector<double>(settings.times.size() * compiled.species_count()), {}, runner.linear().low_rank};
    const mech::Outcome out = runner.run({}, r.rows);
    EXPECT_TRUE(out.ok()) << out.message;
    r.stats = out.stats;
    return r;
  };
  const Run dense = run_with(mech::Linear::dense);
  EXPECT_EQ(dense.low_rank, 0u);
  for (const mech::Linear linear : {mech::Linear::band, mech::Linear::sparse}) {
    const Run other = run_with(linear);
    const char* name = mech::linear_name(linear);
    EXPECT_EQ(other.low_rank, 2u) << name;
    EXPECT_EQ(other.stats.accepted, dense.stats.accepted) << name;
    EXPECT_EQ(other.stats.rejected, dense.stats.rejected) << name;
    for (std::size_t i = 0; i < other.rows.size(); ++i)
      EXPECT_NEAR(other.rows[i], dense.rows[i], 1e-12 * (1 + std::fabs(dense.rows[i]))) << name << " " << i;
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
  const mech::Mechanism big = generated(300, 2), narrow = chain(80);
  const mech::Compiled large(big), linked(narrow);
  const std::size_t n = large.species_count();
  const mech::LinearPlan sparse = mech::plan_linear(large, mech::Linear::automatic);
  EXPECT_EQ(sparse.storage, mech::Linear::sparse);
  // Picked for its operations, SPARSE_UPDATE_COST a schedule's update, and
  // kept in fewer bytes than the dense Jacobian alone.
  EXPECT_LT(ode::linalg::SPARSE_UPDATE_COST * static_cast<double>(sparse.updates),
            ode::linalg::DenseSystem<double>(n).cost().factor_operations);
  EXPECT_LT(sparse.bytes, ode::linalg::DenseSystem<double>(n).cost().bytes / 2);
  EXPECT_GE(sparse.factor_entries, sparse.nonzeros);
  EXPECT_EQ(sparse.nonzeros, large.jacobian_nonzeros() + n - diagonal_entries(large));
  const mech::LinearPlan band = mech::plan_linear(linked, mech::Linear::automatic);
  EXPECT_EQ(band.storage, mech::Linear::band);
  EXPECT_EQ(band.lower, 1);
  EXPECT_EQ(band.upper, 1);
  EXPECT_EQ(band.bytes, ode::linalg::BandSystem<double>(80, 1, 1).cost().bytes);
  // The chain's pattern: the diagonal and its two neighbours, no fill.
  EXPECT_EQ(band.nonzeros, 80u + 2 * 79u);
  EXPECT_EQ(band.factor_entries, band.nonzeros);
  // What is asked for is what a run gets.
  EXPECT_EQ(mech::plan_linear(large, mech::Linear::dense).bytes, ode::linalg::DenseSystem<double>(n).cost().bytes);
  EXPECT_EQ(mech::plan_linear(linked, mech::Linear::sparse).storage, mech::Linear::sparse);
}

TEST(LinearStorage, AChainWithAFewLongReactionsPlansSparseThoughItsBandBeatsDense) {
  // S0 .. S399 in a chain, and three reactions reaching 40 species along:
  // the band 40 below and 1 above the diagonal holds the pattern and costs far less than the
  // dense LU, but the pattern has hardly more entries than the chain.
  std::string text = chain_text(400);
  text.insert(text.find("#INITVALUES"), "S10 = S50 : 3 ;\nS200 = S240 : 3 ;\nS350 = S390 : 3 ;\n");
  auto parsed = mech::parse(text, "long.eqn");
  ASSERT_TRUE(parsed.ok());
  const mech::Compiled compiled(*parsed.mechanism);
  const mech::LinearPlan plan = mech::plan_linear(compiled, mech::Linear::automatic);
  EXPECT_EQ(plan.lower, 40);
  EXPECT_EQ(plan.upper, 1);
  const std::size_t n = compiled.species_count();
  // The band alone would be chosen over dense...
  ASSERT_EQ(ode::linalg::choose_storage(n, ode::linalg::BandWidths{plan.lower, plan.upper}, std::nullopt),
            mech::Linear::band);
  // ... and the sparse LU is cheaper still, so the run takes it.
  EXPECT_LT(ode::linalg::SPARSE_UPDATE_COST * static_cast<double>(plan.updates),
            ode::linalg::BandSystem<double>(n, plan.lower, plan.upper).cost().factor_operations);
  EXPECT_EQ(plan.storage, mech::Linear::sparse);
  mech::RunSettings settings;
  settings.times = {0.0, 10.0};
  EXPECT_EQ(run(compiled, settings, mech::Linear::automatic).storage, ode::Storage::sparse);
}

TEST(LinearStorage, TheSparseOrderingIsMadeOnlyWhereSparseMayBePicked) {
  const mech::Mechanism big = generated(300, 2), small = example("pollu");
  const mech::Compiled large(big), few(small);
  ASSERT_LT(few.species_count(), mech::AUTOMATIC_MIN_SPECIES);
  struct Case {
    const mech::Compiled* compiled;
    mech::Linear requested;
    bool made;
  };
  const Case cases[] = {{&large, mech::Linear::dense, false},     {&large, mech::Linear::band, false},
                        {&large, mech::Linear::sparse, true},     {&large, mech::Linear::automatic, true},
                        {&few, mech::Linear::automatic, false},   {&few, mech::Linear::sparse, true}};
  for (const Case& c : cases) {
    const mech::LinearPlan plan = mech::plan_linear(*c.compiled, c.requested, mech::Weigh::candidates);
    EXPECT_EQ(plan.updates != 0, c.made) << mech::linear_name(c.requested) << " of " << c.compiled->species_count();
    // Kept only for the run that uses it.
    EXPECT_EQ(plan.structure != nullptr, plan.storage == mech::Linear::sparse);
  }
  // A report of every storage weighs the sparse LU whatever is asked.
  EXPECT_NE(mech::plan_linear(large, mech::Linear::dense, mech::Weigh::every_storage).updates, 0u);
}

TEST(LinearStorage, AStorageThatWouldNotFitInMemoryIsRefusedWithTheBytesItWouldNeed) {
  // 12 000 species: the dense Jacobian and its LU would take 2.3 GB.
  const mech::Mechanism big = generated(12000, 1);
  const mech::Compiled compiled(big);
  const std::size_t n = compiled.species_count();
  ASSERT_GT(ode::linalg::DenseSystem<double>(n).cost().bytes, mech::LINEAR_MEMORY_LIMIT);
  const mech::LinearPlan dense = mech::plan_linear(compiled, mech::Linear::dense, mech::Weigh::candidates);
  EXPECT_EQ(dense.bytes, ode::linalg::DenseSystem<double>(n).cost().bytes);
  ASSERT_NE(dense.refusal.find("2.3 GB"), std::string::npos) << dense.refusal;
  mech::RunSettings settings;
  settings.times = {0.0, 1.0};
  settings.linear = mech::Linear::dense;
  mech::Runner runner(compiled, settings);
  const mech::Outcome out = runner.run({}, {});
  EXPECT_EQ(out.status, ode::Status::bad_argument);
  EXPECT_EQ(out.message, dense.refusal);
  // Automatic takes a storage that fits.
  const mech::LinearPlan automatic = mech::plan_linear(compiled, mech::Linear::automatic, mech::Weigh::candidates);
  EXPECT_TRUE(automatic.refusal.empty()) << automatic.refusal;
  EXPECT_LE(automatic.bytes, mech::LINEAR_MEMORY_LIMIT);
}

TEST(LinearStorage, ASparseLuFarBeyondTheLimitIsRefusedByItsBoundWithoutItsFillWalked) {
  // 6 000 species coupled at random: a fill of about 10^7 entries and 10^10
  // updates, a schedule of tens of GB, refused by the bound of its pattern
  // plus its transpose.
  const mech::Mechanism big = generated(6000, 3);
  const mech::Compiled compiled(big);
  const std::size_t n = compiled.species_count();
  const mech::LinearPlan sparse = mech::plan_linear(compiled, mech::Linear::sparse, mech::Weigh::candidates);
  EXPECT_FALSE(sparse.counts_exact);
  EXPECT_EQ(sparse.structure, nullptr);
  EXPECT_GT(sparse.factor_entries, 10 * sparse.nonzeros);
  // The numbers of one factorisation and a four-byte index an update at least.
  const std::size_t least = (sparse.nonzeros + sparse.factor_entries + 2 * n) * sizeof(double) +
                            sparse.updates * sizeof(std::uint32_t);
  EXPECT_GE(sparse.bytes, least);
  EXPECT_GT(sparse.bytes, mech::LINEAR_MEMORY_LIMIT);
  char gigabytes[32];
  std::snprintf(gigabytes, sizeof gigabytes, "up to %.1f GB", static_cast<double>(sparse.bytes) / 1e9);
  EXPECT_NE(sparse.refusal.find(gigabytes), std::string::npos) << sparse.refusal;
  mech::RunSettings settings;
  settings.times = {0.0, 1.0};
  settings.linear = mech::Linear::sparse;
  mech::Runner runner(compiled, settings);
  const mech::Outcome out = runner.run({}, {});
  EXPECT_EQ(out.status, ode::Status::bad_argument);
  EXPECT_EQ(out.message, sparse.refusal);
  // A report counts the same and keeps no structure; automatic never picks it.
  const mech::LinearPlan report = mech::plan_linear(compiled, mech::Linear::automatic, mech::Weigh::report);
  EXPECT_EQ(report.updates, sparse.updates);
  EXPECT_EQ(report.factor_entries, sparse.factor_entries);
  EXPECT_EQ(report.structure, nullptr);
  EXPECT_NE(report.storage, mech::Linear::sparse);
  EXPECT_TRUE(report.refusal.empty()) << report.refusal;
}

TEST(LinearStorage, AReportCountsTheSparseLuAsARunWouldMakeItWithoutMakingIt) {
  const mech::Mechanism big = generated(300, 2);
  const mech::Compiled compiled(big);
  const mech::LinearPlan made = mech::plan_linear(compiled, mech::Linear::automatic, mech::Weigh::every_storage);
  const mech::LinearPlan report = mech::plan_linear(compiled, mech::Linear::automatic, mech::Weigh::report);
  ASSERT_NE(made.structure, nullptr);
  ASSERT_TRUE(made.structure->made());
  EXPECT_TRUE(made.counts_exact);
  EXPECT_TRUE(report.counts_exact);
  EXPECT_EQ(report.structure, nullptr);
  EXPECT_EQ(report.storage, made.storage);
  EXPECT_EQ(report.bytes, made.bytes);
  EXPECT_EQ(report.factor_entries, made.factor_entries);
  EXPECT_EQ(report.updates, made.updates);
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
