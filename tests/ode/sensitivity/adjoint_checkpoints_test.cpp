// The checkpoint store of the adjoint (ode/sensitivity/adjoint_checkpoints.hpp):
// whatever the number of steps, it keeps at most its slots of states, each
// the state of the step its slot names, at a stride below 2N/slots (so the
// sweep's segments stay short), and every step's time.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "ode/sensitivity/adjoint_checkpoints.hpp"

namespace {

using ode::sensitivity::AdjointCheckpoints;

TEST(AdjointCheckpoints, KeepABoundedNumberOfTheRightStates) {
  struct Case {
    std::size_t slots, steps;
  };
  for (const Case c : {Case{2, 1}, Case{2, 9}, Case{3, 10}, Case{4, 4}, Case{5, 77}, Case{8, 1000}, Case{64, 63}}) {
    const std::size_t n = 3;
    AdjointCheckpoints store(n, c.steps, c.slots);
    // State of step s: (s, 10 s, 100 s); its time 0.5 s.
    auto state = [](std::size_t s) {
      const double v = static_cast<double>(s);
      return std::vector<double>{v, 10 * v, 100 * v};
    };
    store.start(0.0, state(0));
    for (std::size_t s = 1; s <= c.steps; ++s) ASSERT_TRUE(store.step(0.5 * static_cast<double>(s), state(s)));
    EXPECT_FALSE(store.step(1e9, state(0))) << "full";
    ASSERT_EQ(store.steps(), c.steps);
    EXPECT_LE(store.kept(), c.slots);
    EXPECT_LT(store.stride(), std::max<std::size_t>(1, 2 * c.steps / c.slots + 1)) << c.slots << " " << c.steps;
    // The last kept state is less than one stride before the end.
    EXPECT_LE(c.steps - (store.kept() - 1) * store.stride(), store.stride());
    for (std::size_t slot = 0; slot < store.kept(); ++slot) {
      const std::vector<double> want = state(slot * store.stride());
      const auto got = store.state(slot);
      for (std::size_t m = 0; m < n; ++m) EXPECT_EQ(got[m], want[m]) << c.slots << " " << c.steps << " slot " << slot;
    }
    for (std::size_t s = 0; s <= c.steps; ++s) EXPECT_EQ(store.time(s), 0.5 * static_cast<double>(s));
  }
}

}  // namespace
