// The carrying driver: its error scale, the step it hands on, and that it
// crosses the stiff chain which exhausts odeint's step limit.
#include "ode/odeint_carry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ode/odeint.hpp"
#include "ode/pause.hpp"
#include "problems/chain.hpp"
#include "sim/model.hpp"

namespace {

std::vector<std::string> pauses;
void record_pause(const char* message) { pauses.emplace_back(message); }

class OdeintCarry : public ::testing::Test {
 protected:
  void SetUp() override {
    pauses.clear();
    ode::set_pause_handler(record_pause);
  }
  void TearDown() override { ode::set_pause_handler(nullptr); }
};

// A stepper that takes every step as tried, doubles it for the next one, and
// keeps the last scale and step it was handed.
float seen_scale[ode::NMAX];
std::vector<float> seen_steps;
void doubling_stepper(float* /*y*/, float* /*deriv*/, const int& n, float& x,
                      const float& step_try, const float& /*tol*/, const float* scale,
                      float& step_done, float& step_next, ode::RhsFn /*rhs*/) {
  for (int i = 0; i < n; ++i) seen_scale[i] = scale[i];
  seen_steps.push_back(step_try);
  x = static_cast<float>(static_cast<double>(x) + step_try);
  step_done = step_try;
  step_next = 2.0f * step_try;
}

void ramp_rhs(const float& /*x*/, const float* y, float* deriv) {
  deriv[0] = 3.0f;
  deriv[1] = -0.5f * y[1];
  deriv[2] = 0.0f;
}

TEST_F(OdeintCarry, ScaleAddsTheAbsoluteFloorOverTheTolerance) {
  float y[3] = {-2.0f, 4.0f, 0.0f};
  const float atol[3] = {1e-3f, 0.0f, 1e-8f};
  float step = 0.25f;
  int ok = 0, bad = 0;
  seen_steps.clear();
  ode::odeint_carry(y, 3, 0.0f, 0.25f, 1e-4f, atol, step, 0.0f, ok, bad, ramp_rhs,
                    doubling_stepper);
  ASSERT_EQ(seen_steps.size(), 1u);
  // |h f| + |y| + atol/rtol + 1e-30, in double, rounded once; atol/rtol is
  // kept as a float.
  auto floor_of = [](float atol_i) {
    return static_cast<double>(static_cast<float>(static_cast<double>(atol_i) / 1e-4f));
  };
  const double tiny = 1e-30f;
  EXPECT_EQ(seen_scale[0], static_cast<float>(((0.75 + 2.0) + floor_of(1e-3f)) + tiny));
  EXPECT_EQ(seen_scale[1], static_cast<float>((0.5 + 4.0) + tiny));
  EXPECT_EQ(seen_scale[2], static_cast<float>(floor_of(1e-8f) + tiny));
  EXPECT_GT(seen_scale[2], 0.0f);
}

struct CarryCase {
  const char* name;
  float x_from, x_to, step_in;
  std::vector<float> steps;  // as handed to the stepper
  float step_out;
};

class CarriedStep : public OdeintCarry, public ::testing::WithParamInterface<CarryCase> {};

TEST_P(CarriedStep, CutStepDoesNotShrinkWhatIsCarried) {
  const CarryCase& c = GetParam();
  float y[3] = {1.0f, 1.0f, 1.0f};
  const float atol[3] = {0.0f, 0.0f, 0.0f};
  float step = c.step_in;
  int ok = -1, bad = -1;
  seen_steps.clear();
  ode::odeint_carry(y, 3, c.x_from, c.x_to, 1e-6f, atol, step, 0.0f, ok, bad, ramp_rhs,
                    doubling_stepper);
  EXPECT_EQ(seen_steps, c.steps);
  EXPECT_EQ(step, c.step_out);
  EXPECT_EQ(ok, static_cast<int>(c.steps.size()));
  EXPECT_EQ(bad, 0);
  EXPECT_TRUE(pauses.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CarriedStep,
    ::testing::Values(
        // 0.25 + 0.5 reach 0.75; 1.0 is cut to 0.25: the uncut 1.0 goes on.
        CarryCase{"cut_forward", 0.0f, 1.0f, 0.25f, {0.25f, 0.5f, 0.25f}, 1.0f},
        CarryCase{"cut_backward", 1.0f, 0.0f, 0.25f, {-0.25f, -0.5f, -0.25f}, -1.0f},
        // Landing exactly on the end: the proposal itself is carried.
        CarryCase{"exact_landing", 0.0f, 0.75f, 0.25f, {0.25f, 0.5f}, 1.0f},
        // Only the magnitude of the step handed in counts.
        CarryCase{"sign_of_step_ignored", 0.0f, 0.75f, -0.25f, {0.25f, 0.5f}, 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OdeintCarry, EqualEndsLeaveStateAndStepAlone) {
  float y[3] = {1.0f, 2.0f, 3.0f};
  const float atol[3] = {0.0f, 0.0f, 0.0f};
  float step = 0.5f;
  int ok = -1, bad = -1;
  seen_steps.clear();
  ode::odeint_carry(y, 3, 2.0f, 2.0f, 1e-6f, atol, step, 0.0f, ok, bad, ramp_rhs,
                    doubling_stepper);
  EXPECT_TRUE(seen_steps.empty());
  EXPECT_EQ(step, 0.5f);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(y[1], 2.0f);
}

// Without an absolute floor and with the first step handed in, one interval
// is exactly odeint's.
TEST_F(OdeintCarry, WithoutFloorOneIntervalIsOdeintBitForBit) {
  rateconst = {0.2f, 5.7e6f, 2.8e7f};
  float a[3] = {1.0f, 0.0f, 0.0f}, b[3] = {1.0f, 0.0f, 0.0f};
  const float atol[3] = {0.0f, 0.0f, 0.0f};
  int ok_a = 0, bad_a = 0, ok_b = 0, bad_b = 0;
  ode::pathsave.maxsave = 0;
  ode::odeint(a, 3, 0.0f, 0.1f, 1e-6f, 0.001f, 0.0f, ok_a, bad_a, kinrates, stiff);
  float step = 0.001f;
  ode::odeint_carry(b, 3, 0.0f, 0.1f, 1e-6f, atol, step, 0.0f, ok_b, bad_b, kinrates, stiff);
  EXPECT_EQ(ok_a, ok_b);
  EXPECT_EQ(bad_a, bad_b);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]) << "component " << i + 1;
}

// The chain with the fast rate first: the relative error of the fast,
// decayed components keeps odeint below its step limit in no interval; with
// an absolute floor the carrying driver crosses all of them.
TEST_F(OdeintCarry, CrossesTheChainThatExhaustsOdeint) {
  constexpr int N = 10;
  problems::chain_setup(N, true);
  float y_plain[N] = {1.0f}, y_carry[N] = {1.0f};
  float atol[N];
  for (float& a : atol) a = 1e-9f;
  float step = 1e-3f;
  int total_carry = 0;
  for (int k = 0; k < 10; ++k) {
    const float x_from = static_cast<float>(k), x_to = static_cast<float>(k + 1);
    int ok = 0, bad = 0;
    pauses.clear();
    ode::odeint(y_plain, N, x_from, x_to, 1e-6f, 1e-3f, 0.0f, ok, bad, problems::chain_rhs,
                problems::chain_stiff);
    EXPECT_EQ(ok + bad, ode::MAXSTP) << "interval " << k + 1;
    EXPECT_NE(std::find(pauses.begin(), pauses.end(), "too many steps in odeint"), pauses.end());

    pauses.clear();
    ode::odeint_carry(y_carry, N, x_from, x_to, 1e-6f, atol, step, 0.0f, ok, bad,
                      problems::chain_rhs, problems::chain_stiff);
    EXPECT_TRUE(pauses.empty()) << "interval " << k + 1 << ": " << pauses.front();
    total_carry += ok + bad;
  }
  EXPECT_LT(total_carry, 1000);
  // The mass stays in the chain, and it reaches the sink through four slow
  // links of rate 1 in series (the fast links pass it on at once): after
  // t = 10, y(10) = 1 - e^-10 * sum_{m<4} 10^m/m!.
  double mass = 0.0;
  for (float v : y_carry) mass += v;
  EXPECT_NEAR(mass, 1.0, 1e-4);
  const double e = std::exp(-10.0);
  const double sink = 1.0 - e * (1.0 + 10.0 + 50.0 + 1000.0 / 6.0);
  EXPECT_NEAR(y_carry[N - 1], sink, 1e-4);
}

}  // namespace
