// Forward sensitivities allocate nothing while they integrate: between the
// second output row and the last, in each storage of the Jacobian, for
// constant rates and for rates of time (SUN) and of the state (RO2), the
// error test with and without the sensitivities, with an integral.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mech/parse.hpp"
#include "mech/sensitivity.hpp"
#include "support/allocation_count.hpp"

namespace {

TEST(ForwardSensitivityAllocation, NothingIsAllocatedBetweenRows) {
  const std::vector<std::string> files{
      "#EQUATIONS\n<R1> A = B : 0.04 ;\n<R2> B + B = B + C : 3.0e7 ;\n<R3> B + C = A + C : 1.0e4 ;\n"
      "#INITVALUES\nA = 1.0 ;\n",
      "#INLINE F90_RCONST\n  RO2 = C(ind_A) + C(ind_B)\n#ENDINLINE\n#EQUATIONS\n<L> C + A = D : 0.2*RO2 ;\n"
      "<S> D = C : 0.3*SUN ;\n<E> A = B : 0.5 ;\n#INITVALUES\nA = 1 ;\nB = 0.5 ;\nC = 0.2 ;\n",
  };
  for (const std::string& text : files) {
    const auto parsed = mech::parse(text, "m.eqn");
    ASSERT_TRUE(parsed.ok());
    const mech::Compiled compiled(*parsed.mechanism);
    for (const mech::Linear linear : {mech::Linear::dense, mech::Linear::band, mech::Linear::sparse}) {
      for (const bool in_error_test : {false, true}) {
        mech::RunSettings s;
        s.t0 = 12 * 3600.0;
        s.times = {s.t0, s.t0 + 40, s.t0 + 400, s.t0 + 4000};
        s.linear = linear;
        mech::SensitivityRequest request;
        ASSERT_EQ(mech::parse_directions(compiled, "all", request.directions), "");
        request.in_error_test = in_error_test;
        request.integral_of = 0;
        long at_second = -1, at_last = -1;
        std::size_t row = 0;
        const auto r = mech::forward_sensitivities(compiled, s, request,
                                                   [&](double, std::span<const double>, std::span<const double>,
                                                       std::span<const double>) {
                                                     if (row == 1) at_second = test_support::allocations();
                                                     if (row == 3) at_last = test_support::allocations();
                                                     ++row;
                                                     return true;
                                                   });
        ASSERT_TRUE(r.ok()) << ode::status_name(r.status);
        ASSERT_EQ(row, 4u);
        EXPECT_EQ(at_last - at_second, 0) << mech::linear_name(linear) << (in_error_test ? ", in the error test" : "");
        EXPECT_GT(r.steps, 3);
      }
    }
  }
}

}  // namespace
