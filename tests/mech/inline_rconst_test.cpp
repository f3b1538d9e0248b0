// Quantities a file defines in #INLINE F90_RCONST / C_RCONST: read as
// written (Fortran continuation and comments, C(ind_X), the MCM's USE and
// CALL lines), the MCM's RO2 exactly as its file lists it, a run with a
// sum of concentrations against the same model written out by hand, and
// the MCM isoprene file of KPP's examples read whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mech/compiled.hpp"
#include "mech/parse.hpp"
#include "mech/run.hpp"
#include "mech/timed_rates.hpp"
#include "ode/linalg/dense_lu.hpp"
#include "ode/linalg/low_rank_update.hpp"
#include "ode/linalg/sparse_lu.hpp"
#include "ode/linalg/sparse_system.hpp"
#include "ode/solver.hpp"

namespace fs = std::filesystem;

namespace {

// Whether text names `name` as a whole word (followed by '(' when call):
// read by hand rather than with <regex>, whose std::function g++ 12 warns
// of under the sanitizers.
bool reads_name(const std::string& text, const std::string& name, bool call) {
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const std::size_t after = at + name.size();
    if (at > 0 && word(text[at - 1])) continue;
    if (call ? (after < text.size() && text[after] == '(') : (after == text.size() || !word(text[after]))) return true;
  }
  return false;
}

const char* SUM_FILE =
    "#DEFVAR\nA = IGNORE ;\nB = IGNORE ;\nC = IGNORE ;\nD = IGNORE ;\nE = IGNORE ;\n"
    "#INLINE F90_RCONST_USE\n  USE constants_mcm\n#ENDINLINE\n"
    "#INLINE F90_RCONST\n"
    "  ! the sum of two radicals\n"
    "  RO2 = C(ind_A) + &\n"
    "      C(ind_B)   ! continued\n"
    "  TWICE = 2*RO2\n"
    "  CALL define_constants_mcm\n"
    "#ENDINLINE\n"
    "#EQUATIONS\n"
    "A = E : 0.5 ;\nB = E : 0.1 ;\nC = D : 1e-2*RO2 ;\nD = C : 1e-3*TWICE ;\n"
    "#INITVALUES\nA = 1 ;\nB = 2 ;\nC = 3 ;\n";

// The same model with RO2 written out: C + A = D + A at 1e-2, ...
const char* BY_HAND =
    "#EQUATIONS\n"
    "A = E : 0.5 ;\nB = E : 0.1 ;\nC + A = D + A : 1e-2 ;\nC + B = D + B : 1e-2 ;\n"
    "D + A = C + A : 2e-3 ;\nD + B = C + B : 2e-3 ;\n"
    "#INITVALUES\nA = 1 ;\nB = 2 ;\nC = 3 ;\n";

std::vector<double> final_state(const mech::Mechanism& m, double t) {
  const mech::Compiled compiled(m);
  mech::RunSettings s;
  s.times = {t};
  s.rtol = 1e-10;
  s.atol = 1e-14;
  const mech::RunResult out = mech::run(compiled, {}, s, {});
  EXPECT_TRUE(out.ok()) << out.solver.message.data();
  std::vector<double> by_name;
  for (const char* name : {"A", "B", "C", "D", "E"}) by_name.push_back(out.state[*m.species_index(name)]);
  return by_name;
}

TEST(InlineRconst, AssignmentsAreReadWithContinuationCommentsAndTheMcmsOwnLines) {
  const auto result = mech::parse(SUM_FILE, "sum.eqn");
  ASSERT_TRUE(result.ok()) << (result.diagnostics.empty() ? "" : mech::render(result.diagnostics[0]));
  const mech::Mechanism& m = *result.mechanism;
  // No warning: USE and CALL are the MCM's own, comments and & are Fortran's.
  EXPECT_TRUE(m.warnings().empty()) << mech::render(m.warnings()[0]);
  ASSERT_EQ(m.quantities().size(), 2u);
  EXPECT_EQ(m.quantities()[0].name, "RO2");
  EXPECT_EQ(m.quantities()[0].species,
            (std::vector<std::size_t>{*m.species_index("A"), *m.species_index("B")}));
  EXPECT_EQ(m.quantities()[0].at.line, 12);
  EXPECT_EQ(m.quantities()[1].name, "TWICE");
  const mech::Compiled compiled(m);
  // The rates of RO2 and TWICE are evaluated with the state.
  EXPECT_EQ(std::vector<std::uint32_t>(compiled.state_dependent().begin(), compiled.state_dependent().end()),
            (std::vector<std::uint32_t>{2, 3}));
  EXPECT_TRUE(compiled.time_dependent().empty());
  double q[mech::MAX_QUANTITIES];
  const double y[] = {1.5, 2.25, 0, 0, 0};
  std::vector<double> state(y, y + 5);
  std::vector<double> ordered(5);
  for (std::size_t i = 0; i < 5; ++i) ordered[*m.species_index(std::string(1, static_cast<char>('A' + i)))] = y[i];
  compiled.quantities(mech::RateContext{298.0}, mech::Environment{}, ordered.data(), q);
  EXPECT_EQ(q[mech::QUANTITY_COUNT], 1.5 + 2.25);
  EXPECT_EQ(q[mech::QUANTITY_COUNT + 1], 2 * (1.5 + 2.25));
}

TEST(InlineRconst, TheRatesOfTheStateFollowTheStateAtOneTime) {
  const auto result = mech::parse(SUM_FILE, "sum.eqn");
  ASSERT_TRUE(result.ok());
  const mech::Mechanism& m = *result.mechanism;
  const mech::Compiled compiled(m);
  std::vector<double> k(compiled.reaction_count());
  ASSERT_EQ(compiled.rate_coefficients(298, {}, k), "");
  const std::vector<std::uint32_t> reactions(compiled.state_dependent().begin(), compiled.state_dependent().end());
  mech::TimedRates rates(compiled, k, reactions, mech::RateContext{298.0}, {});
  std::vector<double> y(5, 0.0);
  y[*m.species_index("A")] = 1.0;
  y[*m.species_index("B")] = 2.0;
  ASSERT_TRUE(rates.at(1.0, y));
  EXPECT_EQ(k[2], 1e-2 * 3.0);
  EXPECT_EQ(k[3], 1e-3 * 6.0);
  // The same time, another state: evaluated again.
  y[*m.species_index("B")] = 4.0;
  ASSERT_TRUE(rates.at(1.0, y));
  EXPECT_EQ(k[2], 1e-2 * 5.0);
  // A state a little below zero is no failure.
  y[*m.species_index("A")] = -5.0;
  EXPECT_TRUE(rates.at(1.0, y));
  EXPECT_EQ(k[2], 1e-2 * -1.0);
}

TEST(InlineRconst, ARunWithASumOfConcentrationsIsTheModelWrittenOutByHand) {
  const auto sum = mech::parse(SUM_FILE, "sum.eqn");
  const auto hand = mech::parse(BY_HAND, "hand.eqn");
  ASSERT_TRUE(sum.ok() && hand.ok());
  for (const double t : {0.5, 4.0, 30.0}) {
    const auto a = final_state(*sum.mechanism, t), b = final_state(*hand.mechanism, t);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-8 * (1 + std::fabs(b[i]))) << t << " " << i;
  }
  // And the closed form of A: exp(-0.5 t).
  EXPECT_NEAR(final_state(*sum.mechanism, 4.0)[0], std::exp(-2.0), 1e-9);
}

TEST(InlineRconst, WhatIsNotAPlainAssignmentIsAWarningNamingItsLine) {
  const auto result = mech::parse(
      "#INLINE F90_RCONST\n  RO2 = C(ind_A)\n  IF (RO2 > 0) THEN\n  X = 1 +\n#ENDINLINE\n"
      "#EQUATIONS\nA = B : RO2 ;\n",
      "w.eqn");
  // X = 1 + is an error (its value cannot be read); the IF line is a warning.
  ASSERT_FALSE(result.ok());
  bool warned = false, erred = false;
  for (const auto& d : result.diagnostics) {
    if (d.severity == mech::Severity::warning && d.at.line == 3 &&
        d.message == "line 3 of the #INLINE block is not a plain assignment NAME = expression; it is skipped")
      warned = true;
    if (d.severity == mech::Severity::error && d.at.line == 4) erred = true;
  }
  EXPECT_TRUE(warned);
  EXPECT_TRUE(erred);
  // A species C(ind_X) names must be one of the mechanism's variable species.
  const auto unknown = mech::parse("#INLINE C_RCONST\n  RO2 = C(ind_Q) ;\n#ENDINLINE\n#EQUATIONS\nA = B : RO2 ;\n", "u.eqn");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.diagnostics[0].message, "C(ind_Q) in the value of RO2: no species of the mechanism is called Q");
}

// The MCM's example, extracted into a directory of the test's own (ctest
// runs tests at once).
fs::path extracted_mcm(const std::string& test) {
  const fs::path dir = fs::path(BUILD_DIR) / "inline_rconst_test" / test;
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string untar =
      "tar xzf '" + std::string(KPP_TARBALL) + "' -C '" + dir.string() + "' --wildcards '*/examples/mcm/*'";
  if (std::system(untar.c_str()) != 0) return {};
  return dir / "kpp-3.5.0" / "examples" / "mcm";
}

TEST(InlineRconst, TheMcmIsopreneFileReadsAndItsRo2IsTheListOfItsFile) {
  const fs::path mcm = extracted_mcm("read");
  if (mcm.empty()) GTEST_SKIP() << "no KPP tarball at " << KPP_TARBALL << " (set KINSIM_KPP_TARBALL)";
  // A small .kpp of its own naming the file, as KPP's example does.
  std::ofstream(mcm / "isoprene.kpp") << "#INCLUDE mcm_isoprene.eqn\n#INTEGRATOR rosenbrock\n";
  const auto loaded = mech::load((mcm / "isoprene.kpp").string());
  ASSERT_TRUE(loaded.io_error.empty()) << loaded.io_error;
  for (const auto& d : loaded.parsed.diagnostics) EXPECT_NE(d.severity, mech::Severity::error) << mech::render(d);
  ASSERT_TRUE(loaded.parsed.ok());
  const mech::Mechanism& m = *loaded.parsed.mechanism;
  EXPECT_EQ(m.species().size(), 610u);
  EXPECT_EQ(m.reactions().size(), 1944u);
  // RO2's species, read from the file's text here: every C(ind_X) of the block.
  std::ifstream in(mcm / "mcm_isoprene.eqn");
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const std::size_t begin = all.find("#INLINE F90_RCONST\n"), end = all.find("#ENDINLINE", begin);
  ASSERT_NE(begin, std::string::npos);
  const std::string block = all.substr(begin, end - begin);
  std::vector<std::size_t> listed;
  for (std::size_t at = block.find("C(ind_"); at != std::string::npos; at = block.find("C(ind_", at + 1)) {
    const std::size_t name = at + 6, close = block.find(')', name);
    ASSERT_NE(close, std::string::npos);
    listed.push_back(*m.species_index(block.substr(name, close - name)));
  }
  EXPECT_EQ(listed.size(), 117u);
  ASSERT_EQ(m.quantities().size(), 1u);
  EXPECT_EQ(m.quantities()[0].name, "RO2");
  EXPECT_EQ(m.quantities()[0].species, listed);
  // The rates that read RO2 follow the state; those of J and the zenith, time.
  const mech::Compiled compiled(m);
  std::size_t reading_ro2 = 0, photolysis = 0;
  for (const auto& r : m.reactions()) {
    reading_ro2 += reads_name(r.rate_text, "RO2", false);
    photolysis += reads_name(r.rate_text, "J", true);
  }
  EXPECT_GT(reading_ro2, 100u);
  EXPECT_EQ(compiled.state_dependent().size(), reading_ro2);
  EXPECT_EQ(compiled.time_dependent().size(), photolysis);
}

}  // namespace

// A dense matrix for the Jacobian, row by row.
struct DenseMatrix {
  std::size_t n;
  std::vector<double> a;
  explicit DenseMatrix(std::size_t size) : n(size), a(size * size, 0.0) {}
  double& operator()(std::size_t i, std::size_t j) { return a[i * n + j]; }
};

// The MCM's Jacobian at noon, at a state with every species present,
// against central differences of its derivative column by column: exact
// only with the coefficients' dependence on RO2. f is a polynomial of
// degree three in y (RO2 times two reactants), so the difference's own
// error is far below the tolerance; what is left is rounding, scaled by
// the row's gross terms.
TEST(InlineRconst, TheMcmJacobianIsTheDerivativesDifferenceWithRo2sDependence) {
  const fs::path mcm = extracted_mcm("jacobian");
  if (mcm.empty()) GTEST_SKIP() << "no KPP tarball at " << KPP_TARBALL << " (set KINSIM_KPP_TARBALL)";
  std::ofstream(mcm / "isoprene.kpp") << "#INCLUDE mcm_isoprene.eqn\n#INTEGRATOR rosenbrock\n";
  const auto loaded = mech::load((mcm / "isoprene.kpp").string());
  ASSERT_TRUE(loaded.parsed.ok());
  const mech::Mechanism& m = *loaded.parsed.mechanism;
  const mech::Compiled compiled(m);
  ASSERT_TRUE(compiled.has_state_coupling());
  const std::size_t n = compiled.species_count();
  std::vector<double> k(compiled.reaction_count()), fixed(m.fixed_values().begin(), m.fixed_values().end());
  ASSERT_EQ(compiled.rate_coefficients(298, {}, k), "");
  if (!fixed.empty()) compiled.apply_fixed(fixed, k);
  std::vector<std::uint32_t> reactions;
  compiled.changing_reactions(mech::Environment{}, {}, reactions);
  const mech::Environment environment;
  mech::TimedRates rates(compiled, k, reactions, mech::RateContext{298.0, m.cfactor()}, fixed, &environment);
  const double noon = 12 * 3600.0;
  std::vector<double> y(n);
  for (std::size_t s = 0; s < n; ++s) y[s] = 1e7 * (1 + static_cast<double>(s * 37 % 101) / 10);

  ASSERT_TRUE(rates.at(noon, y));
  DenseMatrix mass_action(n);
  compiled.jacobian(k, y, mass_action);
  DenseMatrix exact(n);
  rates.jacobian(y, exact);

  std::vector<double> gross(n, 0.0);  // sum over j of |J(i, j) y[j]|: the row's scale
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) gross[i] += std::fabs(exact(i, j) * y[j]);
  std::vector<double> up(n), down(n), f_up(n), f_down(n);
  std::size_t wrong = 0, wrong_without = 0;
  const auto pattern = compiled.exact_jacobian_pattern();
  for (std::size_t j = 0; j < n; ++j) {
    up = y;
    down = y;
    up[j] = y[j] * (1 + 1e-4);
    down[j] = y[j] * (1 - 1e-4);
    ASSERT_TRUE(rates.at(noon, up));
    compiled.rhs(k, up, f_up);
    ASSERT_TRUE(rates.at(noon, down));
    compiled.rhs(k, down, f_down);
    for (std::size_t i = 0; i < n; ++i) {
      const double difference = (f_up[i] - f_down[i]) / (up[j] - down[j]);
      const double tolerance = 1e-6 * std::fabs(difference) + 1e-9 * gross[i] / y[j];
      if (std::fabs(exact(i, j) - difference) > tolerance && ++wrong <= 5)
        ADD_FAILURE() << "J(" << m.species()[i] << ", " << m.species()[j] << ") = " << exact(i, j)
                      << ", the difference " << difference;
      wrong_without += std::fabs(mass_action(i, j) - difference) > tolerance;
      const mech::JacobianPosition place{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)};
      if (exact(i, j) != 0 && i != j) {
        EXPECT_TRUE(std::binary_search(pattern.begin(), pattern.end(), place)) << i << " " << j;
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
  // The mass action alone misses RO2's columns: the check can tell.
  EXPECT_GT(wrong_without, 1000u);

  // Written into the sparse storage of either pattern at the offsets
  // worked out once: the same bits as entry by entry. The exact pattern
  // holds the exact Jacobian; the mechanism's own the mass action alone;
  // another pattern (one place more) is told apart and written entry by
  // entry.
  using Layout = mech::Compiled::Layout;
  struct Storage {
    std::span<const mech::JacobianPosition> pattern;
    bool extra;
    Layout layout;
    DenseMatrix* expected;
  };
  const Storage STORAGES[] = {{compiled.exact_jacobian_pattern(), false, Layout::sparse_exact, &exact},
                              {compiled.exact_jacobian_pattern(), true, Layout::any, &exact},
                              {compiled.jacobian_pattern(), false, Layout::sparse_pattern, &mass_action}};
  for (const Storage& storage : STORAGES) {
    std::vector<ode::linalg::SparsePosition> positions;
    for (const mech::JacobianPosition& p : storage.pattern) positions.push_back({p.row, p.column});
    if (storage.extra) positions.push_back({0, static_cast<std::uint32_t>(n - 1)});
    const ode::linalg::SparsePattern sparse(n, positions.data(), positions.size());
    std::vector<double> values(sparse.entries(), 0.0);
    double sink = 0;
    const ode::MatrixRef<double> J(values.data(), ode::linalg::EntryMap::sparse(sparse), &sink);
    EXPECT_EQ(compiled.storage_of(J).layout, storage.layout);
    mech::TimedRates fresh(compiled, k, reactions, mech::RateContext{298.0, m.cfactor()}, fixed, &environment);
    ASSERT_TRUE(fresh.at(noon, y));
    fresh.jacobian(y, J);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        if (sparse.find(i, j) >= 0) {
          ASSERT_EQ(J(i, j), (*storage.expected)(i, j)) << storage.extra << " " << i << " " << j;
        }
    EXPECT_EQ(sink, 0.0);
  }

  // As the mass action and one low-rank term per quantity (the MCM's RO2
  // alone): J x through the terms is the exact J's product, and the solve
  // of d I - J with the factors of the mechanism's own pattern and the
  // update is the dense LU's of d I - J.
  ASSERT_EQ(compiled.coupling_rank(), 1u);
  ode::linalg::LowRankUpdate<double> update(n, compiled.coupling_rank());
  compiled.coupling_rows(update.rows());
  ASSERT_TRUE(rates.at(noon, y));
  rates.coupling_columns(y, update.columns());
  std::vector<double> x(n), direct(n, 0.0), through(n, 0.0);
  for (std::size_t j = 0; j < n; ++j) x[j] = y[j] * std::cos(static_cast<double>(j));
  double vx = 0;
  for (std::size_t j = 0; j < n; ++j) vx += update.rows()[j] * x[j];
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      direct[i] += exact(i, j) * x[j];
      through[i] += mass_action(i, j) * x[j];
    }
    through[i] += update.columns()[i] * vx;
    EXPECT_NEAR(through[i], direct[i], 1e-12 * gross[i]) << m.species()[i];
  }
  const double d = 1.0 / (0.25 * 100.0);  // 1/(gamma h), a step of 100 s
  std::vector<ode::linalg::SparsePosition> own;
  for (const mech::JacobianPosition& p : compiled.jacobian_pattern()) own.push_back({p.row, p.column});
  ode::linalg::SparseSystem<double> system(n, own.data(), own.size());
  std::vector<double> values(system.jacobian_size()), factors(system.lu_size());
  system.bind(values.data(), factors.data(), nullptr);
  const auto& pattern_of_own = system.structure().pattern();
  for (std::size_t i = 0; i < n; ++i)
    for (std::uint32_t q = pattern_of_own.row_start()[i]; q < pattern_of_own.row_start()[i + 1]; ++q)
      values[q] = mass_action(i, pattern_of_own.columns()[q]);
  system.build(d);
  ASSERT_EQ(system.factor(), 0);
  ASSERT_EQ(update.prepare([&](double* b) { system.solve(b); }), 0);
  std::vector<double> whole(n * n);  // column-major, as dense_lu.hpp reads it
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) whole[i + j * n] = (i == j ? d : 0.0) - exact(i, j);
  std::vector<int> piv(n);
  ASSERT_EQ(ode::linalg::dense_lu_factor(whole.data(), n, n, piv.data()), 0);
  std::vector<double> expected = x, solved = x;
  ode::linalg::dense_lu_solve(whole.data(), n, n, piv.data(), expected.data());
  system.solve(solved.data());
  update.correct(solved.data());
  double size = 0;
  for (const double e : expected) size = std::max(size, std::fabs(e));
  for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(solved[i], expected[i], 1e-12 * size) << m.species()[i];
}
