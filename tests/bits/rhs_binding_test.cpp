// A stepper bound to its model's derivative routine calls it by name when
// handed that routine, and through the pointer otherwise: both must give the
// same bits (the golden trace covers the first way only).
#include <gtest/gtest.h>

#include <cstring>

#include "problems/runs.hpp"

namespace {

ode::RhsFn forwarded = nullptr;
void forwarding_rhs(const float& x, const float* y, float* deriv) { forwarded(x, y, deriv); }

struct Case {
  const char* name;
  problems::Setup (*setup)();
};

class RhsBinding : public ::testing::TestWithParam<Case> {};

TEST_P(RhsBinding, NamedAndPointerCallsGiveTheSameBits) {
  const problems::Setup named = GetParam().setup();
  problems::Setup pointer = named;
  forwarded = named.rhs;
  pointer.rhs = forwarding_rhs;
  static problems::Solution a, b;
  problems::integrate(named, problems::Driver{}, a);
  problems::integrate(pointer, problems::Driver{}, b);
  EXPECT_EQ(a.nstepok, b.nstepok);
  EXPECT_EQ(a.nstepbad, b.nstepbad);
  for (int k = 0; k < a.npoints; ++k)
    EXPECT_EQ(std::memcmp(a.y[k], b.y[k], sizeof(float) * a.n), 0) << "output point " << k + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Problems, RhsBinding,
    ::testing::Values(Case{"kinetics", problems::kinetics_setup},
                      Case{"robertson", problems::robertson_setup},
                      Case{"chain20", [] { return problems::chain_run_setup(20, false); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
