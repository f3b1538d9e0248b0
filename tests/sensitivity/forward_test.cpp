// Forward sensitivities of whole runs against what does not use them: a
// closed form (A -> B, the state and its integral), and central differences of runs of the plain runner
// on files whose coefficient is scaled in the text (support.hpp).
#include "mech/sensitivity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

using namespace sensitivity_test;

mech::Mechanism parsed(const std::string& text) {
  mech::ParseResult p = mech::parse(text, "test.eqn");
  EXPECT_TRUE(p.ok());
  return std::move(*p.mechanism);
}

// d ln y / d ln p of every species at the last output time, one vector per direction.
std::vector<std::vector<double>> forward_at_end(const mech::Compiled& compiled, const mech::RunSettings& settings,
                                                const std::vector<mech::SensitivityDirection>& directions,
                                                bool in_error_test = false) {
  const std::size_t n = compiled.species_count();
  std::vector<std::vector<double>> out(directions.size(), std::vector<double>(n));
  mech::SensitivityRequest request{directions, in_error_test, {}};
  const mech::SensitivityResult r = mech::forward_sensitivities(
      compiled, settings, request, [&](double, std::span<const double> y, std::span<const double> s, std::span<const double>) {
        for (std::size_t d = 0; d < directions.size(); ++d)
          for (std::size_t i = 0; i < n; ++i) out[d][i] = s[d * n + i] / y[i];
        return true;
      });
  EXPECT_TRUE(r.ok()) << (r.errors.empty() ? ode::status_name(r.status) : r.errors[0]);
  return out;
}

TEST(ForwardSensitivity, FirstOrderDecayHasItsClosedForm) {
  const double k = 0.3;
  const mech::Compiled compiled(parsed("#EQUATIONS\n<D> A = B : 0.3 ;\n#INITVALUES\nA = 2 ;\nB = 0.5 ;\n"));
  mech::RunSettings s;
  s.times = {1.0, 2.0, 5.0};
  s.rtol = 1e-10;
  s.atol = 1e-14;
  const std::vector<mech::SensitivityDirection> directions{{mech::SensitivityDirection::Kind::rate, 0},
                                                           {mech::SensitivityDirection::Kind::initial, 0}};
  std::size_t row = 0;
  const std::size_t n = compiled.species_count();
  mech::SensitivityRequest request{directions, false, 0};
  const auto r = mech::forward_sensitivities(compiled, s, request, [&](double t, std::span<const double> y,
                                                                        std::span<const double> sens,
                                                                        std::span<const double> integral) {
    const double decayed = 2 * std::exp(-k * t);
    // A = A0 e^-kt: d ln A / d ln k = -k t; B = B0 + A0 (1 - e^-kt).
    EXPECT_NEAR(sens[0] / y[0], -k * t, 1e-8 * k * t) << t;
    EXPECT_NEAR(sens[1], k * t * decayed, 1e-8 * k * t * decayed) << t;
    // Along ln A0: dA = A, dB = A0 - A.
    EXPECT_NEAR(sens[n + 0] / y[0], 1.0, 1e-9) << t;
    EXPECT_NEAR(sens[n + 1], 2 - decayed, 1e-9) << t;
    // The integral of A, 2 (1 - e^-kt) / k, along ln k and ln A0.
    const double area = 2 * (1 - std::exp(-k * t)) / k;
    EXPECT_NEAR(integral[0], area, 1e-9 * area) << t;
    EXPECT_NEAR(integral[1], 2 * t * std::exp(-k * t) - area, 1e-8 * area) << t;
    EXPECT_NEAR(integral[2], area, 1e-9 * area) << t;
    ++row;
    return true;
  });
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(row, s.times.size());
}

// Every Rosenbrock method the run may name gives its own tangent-linear;
// the explicit one has none and is refused.
TEST(ForwardSensitivity, EveryRosenbrockMethodMeetsTheClosedForm) {
  const mech::Compiled compiled(parsed("#EQUATIONS\n<D> A = B : 0.3 ;\n<E> B + B = C : 0.05 ;\n#INITVALUES\nA = 2 ;\n"));
  const std::vector<mech::SensitivityDirection> directions{{mech::SensitivityDirection::Kind::rate, 0}};
  for (const ode::Method method : {ode::Method::rodas5p, ode::Method::rodas4, ode::Method::ros34pw2,
                                   ode::Method::kaps_rentrop, ode::Method::automatic}) {
    mech::RunSettings s;
    s.times = {4.0};
    s.rtol = 1e-9;
    s.atol = 1e-14;
    s.method = method;
    const auto ln = forward_at_end(compiled, s, directions);
    EXPECT_NEAR(ln[0][0], -0.3 * 4.0, 1e-6) << ode::method_key(method);
  }
  mech::RunSettings s;
  s.times = {4.0};
  s.method = ode::Method::cash_karp;
  const auto r = mech::forward_sensitivities(compiled, s, {directions, false, {}}, {});
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_NE(r.errors[0].find("cash_karp"), std::string::npos);
}

struct Difference {
  std::string tag;      // a reaction's, or "" for an initial value
  std::string species;  // the initial value's
};

// Central differences of whole runs at relative step eps, the runs' own
// tolerances tight: d ln y_i / d ln p for every species.
std::vector<double> central_difference(const std::string& text, const mech::RunSettings& settings,
                                       const Difference& what, double eps) {
  std::vector<double> up, down;
  if (!what.tag.empty()) {
    up = final_state(parsed(scaled(text, what.tag, 1 + eps)), settings);
    down = final_state(parsed(scaled(text, what.tag, 1 - eps)), settings);
  } else {
    const mech::Mechanism m = parsed(text);
    const double y0 = m.initial_values()[*m.species_index(what.species)];
    mech::RunSettings s = settings;
    s.initial = {{what.species, y0 * (1 + eps)}};
    up = final_state(m, s);
    s.initial = {{what.species, y0 * (1 - eps)}};
    down = final_state(m, s);
  }
  const std::vector<double> mid = final_state(parsed(text), settings);
  std::vector<double> out(mid.size());
  for (std::size_t i = 0; i < mid.size(); ++i) out[i] = (up[i] - down[i]) / (2 * eps * mid[i]);
  return out;
}

struct Problem {
  const char* file;
  double end;
  std::vector<Difference> differences;
  double agreement;  // the largest |forward - difference| allowed, d ln y / d ln p
};

// The forward sensitivities at rtol 1e-10 against central differences at
// a relative step of 1e-4 (truncation ~1e-8 relative, the runs' own error
// over the step ~1e-6): within 1e-6 of each other (measured: 2e-7 at most).
TEST(ForwardSensitivity, AgreesWithCentralDifferencesOfWholeRuns) {
  const std::vector<Problem> problems{
      {"robertson", 40.0, {{"R1", ""}, {"R2", ""}, {"R3", ""}, {"", "A"}}, 1e-6},
      {"oregonator", 30.0, {{"S1", ""}, {"S4", ""}, {"S9", ""}, {"", "Y"}}, 1e-6},
  };
  for (const Problem& p : problems) {
    const std::string text = read_text(fs::path(MECHANISMS_DIR) / (std::string(p.file) + ".eqn"));
    const mech::Mechanism m = parsed(text);
    const mech::Compiled compiled(m);
    mech::RunSettings s;
    s.times = {p.end};
    s.rtol = 1e-10;
    s.atol = 1e-16;
    s.non_negative = false;
    std::vector<mech::SensitivityDirection> directions;
    for (const Difference& d : p.differences) {
      if (d.tag.empty())
        directions.push_back({mech::SensitivityDirection::Kind::initial, *m.species_index(d.species)});
      else
        for (std::size_t r = 0; r < m.reactions().size(); ++r)
          if (m.reactions()[r].tag == d.tag) directions.push_back({mech::SensitivityDirection::Kind::rate, r});
    }
    ASSERT_EQ(directions.size(), p.differences.size());
    for (const bool in_error_test : {false, true}) {
      const auto forward = forward_at_end(compiled, s, directions, in_error_test);
      for (std::size_t d = 0; d < directions.size(); ++d) {
        const std::vector<double> fd = central_difference(text, s, p.differences[d], 1e-4);
        for (std::size_t i = 0; i < fd.size(); ++i)
          EXPECT_NEAR(forward[d][i], fd[i], p.agreement * std::fmax(1.0, std::fabs(fd[i])))
              << p.file << " " << mech::direction_name(compiled, directions[d]) << " " << m.species()[i]
              << (in_error_test ? " (in the error test)" : "");
      }
    }
  }
}

}  // namespace
