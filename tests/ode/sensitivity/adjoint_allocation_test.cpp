// The adjoint's run and sweep allocate nothing: the run records into the
// store sized when the adjoint was made, and the sweep sizes its one
// segment before it starts (once, the first time a run needs it).
#include <gtest/gtest.h>

#include <vector>

#include "hand_models.hpp"
#include "ode/sensitivity/adjoint_solver.hpp"
#include "support/allocation_count.hpp"

namespace {

TEST(AdjointAllocation, RunAndSweepAllocateNothingOnceSized) {
  const adjoint_test::MassAction model = adjoint_test::chain(20);
  ode::sensitivity::RosenbrockAdjoint<adjoint_test::MassAction> adjoint(model, ode::Method::rodas5p,
                                                                          ode::Band{2, 1}, 4);
  std::vector<double> y(model.n, 0.0), end(model.n, 0.0), dy0(model.n), dp(model.p.size());
  end[model.n - 1] = 1.0;
  ode::Settings<double> s;
  s.rtol = 1e-8;
  s.autonomous = true;
  for (int round = 0; round < 2; ++round) {
    std::fill(y.begin(), y.end(), 0.0);
    y[0] = 1.0;
    const long before_run = test_support::allocations();
    ASSERT_TRUE(adjoint.integrate(0.0, y, 3.0, s).ok());
    EXPECT_EQ(test_support::allocations() - before_run, 0) << "run " << round;
    ASSERT_GT(adjoint.checkpoints().stride(), 1u);  // the sweep recomputes segments
    const long before_sweep = test_support::allocations();
    ASSERT_EQ(adjoint.gradient(end, end, dy0, dp), 0);
    EXPECT_LE(test_support::allocations() - before_sweep, round == 0 ? 1 : 0) << "sweep " << round;
  }
}

}  // namespace
