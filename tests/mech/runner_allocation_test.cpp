// A runner allocates its workspace once: a case run after the first (the
// same shape of overrides, long tags and names included) allocates
// nothing, rows, drift tracking and step callbacks included.
#include <gtest/gtest.h>

#include <vector>

#include "mech/parse.hpp"
#include "mech/runner.hpp"
#include "mech/settings_check.hpp"
#include "support/allocation_count.hpp"

namespace {

// The runner's cases after its first, with the Jacobian in the given storage.
void later_cases_allocate_nothing(mech::Linear linear) {
  const auto parsed = mech::parse(
      "#EQUATIONS\n<A_TAG_LONGER_THAN_SHORT_STRINGS> A = B : 0.04 ;\n<R2> B + B = B + C : 3.0e7 ;\n"
      "<R3> B + C = A + C : 1.0e4 ;\n#INITVALUES\nA = 1.0 ;\n",
      "m.eqn");
  ASSERT_TRUE(parsed.ok());
  const mech::Compiled compiled(*parsed.mechanism);
  const auto totals = mech::conserved_totals(*parsed.mechanism);
  mech::RunSettings shared;
  shared.times = {0.0, 0.4, 4.0, 40.0};
  shared.rates = {{"R3", 1.1e4}};
  shared.initial = {{"B", 0.0}};
  shared.linear = linear;
  mech::Runner runner(compiled, shared, totals);
  std::vector<double> block(shared.times.size() * compiled.species_count());
  double sum = 0;
  long steps = 0;
  const mech::RowFn on_row = [&](double, std::span<const double> y) { return sum += y[0], true; };
  const mech::StepFn on_step = [&](double) { ++steps; };
  std::vector<mech::CaseSettings> cases(3);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    cases[i].rates = {{"A_TAG_LONGER_THAN_SHORT_STRINGS", 0.04 * static_cast<double>(i + 1)}};
    cases[i].temperature = 290.0 + static_cast<double>(i);
    cases[i].atol_by_species = {{"B", 1e-14}};
  }
  ASSERT_TRUE(runner.run(cases[0], block, on_row, on_step).ok());
  const long before = test_support::allocations();
  for (const mech::CaseSettings& c : cases) {
    EXPECT_TRUE(runner.run(c, block, on_row, on_step).ok());
    EXPECT_TRUE(runner.run(c, {}).ok());
  }
  EXPECT_EQ(test_support::allocations(), before);
  EXPECT_GT(steps, 0);  // the work was done
  EXPECT_GT(runner.drift()[0].initial, 0.0);
}

TEST(NoAllocation, ARunnersLaterCases) { later_cases_allocate_nothing(mech::Linear::dense); }

TEST(NoAllocation, ARunnersLaterCasesWithABandOrSparseJacobian) {
  for (const mech::Linear linear : {mech::Linear::band, mech::Linear::sparse}) {
    SCOPED_TRACE(mech::linear_name(linear));
    later_cases_allocate_nothing(linear);
  }
}

TEST(NoAllocation, ARunnersLaterCasesWithQuantitiesOfTimeAndState) {
  // RO2 of the state, J of a zenith defined by TIME, KMT01 of the air.
  const auto parsed = mech::parse(
      "#DEFVAR\nA = IGNORE ;\nB = IGNORE ;\nC = IGNORE ;\n"
      "#INLINE F90_RCONST\n  RO2 = C(ind_A) + C(ind_B)\n#ENDINLINE\n"
      "#EQUATIONS\nA = B : J(J_NO2) ;\nB = C : 1e-2*RO2 ;\nC = A : KMT01*1e10 ;\n#INITVALUES\nA = 1.0 ;\n",
      "m.eqn");
  ASSERT_TRUE(parsed.ok());
  const mech::Compiled compiled(*parsed.mechanism);
  // Dense, and band or sparse with RO2's coupling as the low-rank part.
  for (const mech::Linear linear : {mech::Linear::dense, mech::Linear::band, mech::Linear::sparse}) {
    SCOPED_TRACE(mech::linear_name(linear));
    mech::RunSettings shared;
    shared.times = {0.0, 100.0, 1000.0};
    shared.definitions = {{"ZENITH", "min(89.5*pi/180, abs(2*pi*TIME/86400 - pi/2))"}};
    shared.linear = linear;
    mech::Runner runner(compiled, shared);
    EXPECT_EQ(runner.linear().low_rank, linear == mech::Linear::dense ? 0u : 1u);
    std::vector<double> block(shared.times.size() * compiled.species_count());
    std::vector<mech::CaseSettings> cases(3);
    for (std::size_t i = 0; i < cases.size(); ++i) cases[i].temperature = 290.0 + static_cast<double>(i);
    ASSERT_TRUE(runner.run(cases[0], block).ok());
    const long before = test_support::allocations();
    for (const mech::CaseSettings& c : cases) EXPECT_TRUE(runner.run(c, block).ok());
    EXPECT_EQ(test_support::allocations(), before);
    EXPECT_GT(runner.solver_result().stats.accepted, 0);
  }
}

}  // namespace
