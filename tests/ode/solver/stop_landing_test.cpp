// Steps cut to a stop end on the stop itself, to the bit, also where the
// distance to it is not a double (t + (stop - t) != stop), and the first
// step, when its error test fails, is cut by its own fixed factor, not by
// the controller that has nothing to go on yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ode/solver.hpp"

namespace {

using Span = std::span<const double>;
using Out = std::span<double>;

// y' = -y / 1000.
auto decay = [](double, Span y, Out f) { f[0] = -y[0] / 1000.0; };
auto decay_jacobian = [](double, Span, ode::MatrixRef<double> J) { J(0, 0) = -1.0 / 1000.0; };

// Every step end of an integration from t0 to t_end with these stops.
std::set<double> step_ends(double t0, double t_end, const std::vector<double>& stops, double rtol) {
  ode::Solver<> solver(1, ode::Method::rodas5p);
  std::vector<double> y{1.0};
  const std::vector<double> times{t_end};
  ode::Settings<> s;
  s.rtol = rtol;
  s.atol = 1e-12;
  s.stops = stops;
  std::set<double> ends;
  const auto r = solver.integrate(ode::Problem{decay, decay_jacobian}, t0, Out(y), Span(times), {}, s,
                                  ode::NoObserver{}, [&](const ode::StepView<double>& v) {
                                    ends.insert(v.t());
                                    return true;
                                  });
  EXPECT_TRUE(r.ok()) << r.message.data();
  return ends;
}

TEST(StopLanding, EveryRandomStopIsTheEndOfAStep) {
  std::mt19937_64 draw(20240611);
  std::uniform_real_distribution<double> start(0.0, 50.0), at(50.0, 5000.0);
  for (int trial = 0; trial < 20; ++trial) {
    const double t0 = start(draw);
    std::vector<double> stops(12);
    for (double& s : stops) s = at(draw);
    std::sort(stops.begin(), stops.end());
    const std::set<double> ends = step_ends(t0, 6000.0, stops, trial % 2 ? 1e-3 : 1e-8);
    for (const double stop : stops)
      EXPECT_TRUE(ends.count(stop)) << "trial " << trial << ": no step ends on the stop " << stop;
  }
}

TEST(StopLanding, AStepWhoseDistanceToTheStopIsNotADoubleStillEndsOnIt) {
  // Pairs where t0 + (stop - t0) rounds away from stop, and sunrise (16200 s)
  // from below 8100 s. A first trial step longer than the distance, on a
  // model that any step integrates exactly, makes the first step the one
  // cut to the stop.
  std::vector<std::pair<double, double>> cases{{8099.75, 16200.0}, {1012.0266933381172, 58842.34123416953}};
  std::mt19937_64 draw(7);
  std::uniform_real_distribution<double> start(0.0, 8100.0), at(8100.0, 100000.0);
  while (cases.size() < 12) {
    const double t0 = start(draw), stop = at(draw);
    if (t0 + (stop - t0) != stop) cases.emplace_back(t0, stop);
  }
  ASSERT_NE(cases[1].first + (cases[1].second - cases[1].first), cases[1].second);
  auto still = [](double, Span, Out f) { f[0] = 0.0; };
  auto still_jacobian = [](double, Span, ode::MatrixRef<double> J) { J(0, 0) = 0.0; };
  for (const auto& [t0, stop] : cases) {
    ode::Solver<> solver(1, ode::Method::rodas5p);
    std::vector<double> y{1.0};
    const std::vector<double> times{2.0 * stop}, stops{stop};
    ode::Settings<> s;
    s.stops = stops;
    s.first_step = 1.5 * (stop - t0);
    double first_end = 0;
    const auto r = solver.integrate(ode::Problem{still, still_jacobian}, t0, Out(y), Span(times), {}, s,
                                    ode::NoObserver{}, [&](const ode::StepView<double>& v) {
                                      if (first_end == 0) first_end = v.t();
                                      return true;
                                    });
    ASSERT_TRUE(r.ok()) << r.message.data();
    EXPECT_EQ(first_end, stop) << "from t0 = " << t0;
  }
}

TEST(FirstStep, ARejectedFirstStepIsCutTenfold) {
  // y' = -50 y from a first trial step too long for its error test: the
  // steps tried after it are a tenth, a hundredth, ... of it; the
  // controller's cut (a factor of 1/5 at most) would give another size.
  auto rhs = [](double, Span y, Out f) { f[0] = -50.0 * y[0]; };
  auto jac = [](double, Span, ode::MatrixRef<double> J) { J(0, 0) = -50.0; };
  int rejected_first = 0;
  for (const double first : {0.05, 0.08, 0.13, 0.2, 0.35, 0.5, 1.0}) {
    ode::Solver<> solver(1, ode::Method::rodas5p);
    std::vector<double> y{1.0};
    const std::vector<double> times{100.0};
    ode::Settings<> s;
    s.rtol = 1e-9;
    s.atol = 1e-14;
    s.autonomous = true;
    s.first_step = first;
    double taken = 0;
    const auto r = solver.integrate(ode::Problem{rhs, jac}, 0.0, Out(y), Span(times), {}, s, ode::NoObserver{},
                                    [&](const ode::StepView<double>& v) {
                                      if (taken == 0) taken = v.t() - v.t_start();
                                      return true;
                                    });
    ASSERT_TRUE(r.ok()) << r.message.data();
    if (taken == first) continue;  // its first trial passed
    ++rejected_first;
    const double tenths = std::log10(first / taken);
    EXPECT_NEAR(tenths, std::round(tenths), 1e-9) << "first step " << first << " gave " << taken;
    EXPECT_GE(std::round(tenths), 1.0);
  }
  EXPECT_GE(rejected_first, 3) << "the cases must reject their first trial";
}

}  // namespace
