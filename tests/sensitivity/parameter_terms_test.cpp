// The mechanism's derivative terms against central differences of what
// does not use them: the derivative f (Compiled::rhs through the case's
// coefficients) and the program's own Jacobian (TimedRates::jacobian, the
// coupling of RO2 included), at a state and time, along random vectors.
// The transposed terms against the forward ones: w^T (A u) = (A^T w)^T u.
#include "mech/parameter_terms.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mech/sensitivity_model.hpp"
#include "support.hpp"

namespace {

using namespace sensitivity_test;

std::vector<double> along(const std::vector<double>& y, const std::vector<double>& u, double h) {
  std::vector<double> out(y);
  for (std::size_t i = 0; i < y.size(); ++i) out[i] += h * u[i];
  return out;
}
// One mechanism's case at (t, y): its coefficients as a run makes them.
struct At {
  const mech::Compiled& compiled;
  std::size_t n;
  std::vector<double> k, fixed;
  std::vector<std::uint32_t> timed;
  mech::Environment environment;
  mech::RateContext context;
  bool prepared;  // k, fixed and timed made, before rates reads them
  mech::TimedRates rates;
  mech::ParameterTerms terms;
  mech::SensitivityModel model;
  double t;

  // fixed_scale: every fixed species at this concentration, or, when 0,
  // at the file's.
  At(const mech::Compiled& c, double time, double fixed_scale)
      : compiled(c), n(c.species_count()), k(c.reaction_count()),
        fixed(c.mechanism().fixed_values().begin(), c.mechanism().fixed_values().end()),
        context{c.mechanism().temperature(), c.mechanism().cfactor()},
        prepared(prepare(fixed_scale)), rates(c, k, timed, context, fixed, &environment), terms(c),
        model(terms, rates, timed, context, fixed, &environment, {}), t(time) {}
  bool prepare(double fixed_scale) {
    if (fixed_scale > 0) std::fill(fixed.begin(), fixed.end(), fixed_scale);
    EXPECT_EQ(compiled.rate_coefficients(compiled.mechanism().temperature(), {}, k, environment), "");
    if (!fixed.empty()) compiled.apply_fixed(fixed, k);
    compiled.changing_reactions(environment, {}, timed);
    return true;
  }
  // The point the terms are taken at (the model's slopes there).
  mech::TermPoint point(const std::vector<double>& y, std::vector<double>& slope, std::vector<double>& curvature) {
    EXPECT_TRUE(rates.at(t, y));
    slope.resize(terms.coupling_count());
    curvature.resize(terms.coupling_count());
    double quantities[mech::MAX_QUANTITIES];
    mech::RateContext here = context;
    here.time = t;
    compiled.quantities(here, environment, y.data(), quantities);
    here.quantities = quantities;
    terms.coupling_slopes(here, timed, fixed, slope);
    terms.coupling_curvatures(here, timed, fixed, curvature);
    return {rates.k(), y, slope, curvature};
  }
  std::vector<double> f(const std::vector<double>& y) {
    std::vector<double> out(n);
    EXPECT_TRUE(model.at(t, y.data()));
    model.rhs(out.data());
    return out;
  }
  // f with every coefficient k_r multiplied by (1 + e r_r).
  std::vector<double> f_scaled(const std::vector<double>& y, const std::vector<double>& r, double e) {
    EXPECT_TRUE(rates.at(t, y));
    std::vector<double> scaled(rates.k().begin(), rates.k().end()), out(n);
    for (std::size_t j = 0; j < scaled.size(); ++j) scaled[j] *= 1 + e * r[j];
    compiled.rhs(scaled, y, out);
    return out;
  }
  // The program's dense Jacobian at y, row by row.
  std::vector<double> jacobian(const std::vector<double>& y) {
    std::vector<double> jac(n * n, 0.0);
    struct Dense {
      std::vector<double>& a;
      std::size_t n;
      double& operator()(std::size_t i, std::size_t j) const { return a[i * n + j]; }
    } J{jac, n};
    EXPECT_TRUE(rates.at(t, y));
    rates.jacobian(y, J);
    return jac;
  }
  // (dJ/dy u) v by a central difference of J entry by entry, then the
  // product: an entry that does not change with y (k M of a fixed M, often
  // the largest) cancels exactly rather than leaving its rounding.
  std::vector<double> jacobian_difference(const std::vector<double>& y, const std::vector<double>& u, double h,
                                          const std::vector<double>& v) {
    const std::vector<double> up = jacobian(along(y, u, h)), down = jacobian(along(y, u, -h));
    std::vector<double> out(n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) out[i] += (up[i * n + j] - down[i * n + j]) / (2 * h) * v[j];
    return out;
  }
};

std::vector<double> difference(const std::vector<double>& up, const std::vector<double>& down, double h) {
  std::vector<double> out(up.size());
  for (std::size_t i = 0; i < up.size(); ++i) out[i] = (up[i] - down[i]) / (2 * h);
  return out;
}
double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}
// The largest difference against the largest entry of the reference.
double relative(const std::vector<double>& got, const std::vector<double>& want) {
  double diff = 0, size = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    diff = std::fmax(diff, std::fabs(got[i] - want[i]));
    size = std::fmax(size, std::fabs(want[i]));
  }
  return size > 0 ? diff / size : diff;
}

// Every term at (t, y) along a few random vectors, each within tol of its
// difference (relative to the difference's largest entry). The fixed
// species at the state's scale: at the air's 2.5e19 their products k M
// are entries of J that do not change with y but are so much larger than
// those that do that a difference of J keeps only the rounding of its sums.
void check_terms(const mech::Compiled& compiled, double t, const std::vector<double>& y, double tol,
                 const std::string& name, double fixed_scale = 0, double hessian_step = 1e-5,
                 double hessian_tol = 0) {
  if (hessian_tol == 0) hessian_tol = tol;
  At at(compiled, t, fixed_scale);
  const std::size_t n = at.n, m = compiled.reaction_count();
  std::mt19937 random(17);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const double h = 1e-5, e = 1e-5;
  for (int trial = 0; trial < 3; ++trial) {
    std::vector<double> u(n), v(n), w(n), r(m);
    for (std::size_t i = 0; i < n; ++i) {
      u[i] = y[i] * unit(random);
      v[i] = y[i] * unit(random);
      w[i] = unit(random) / y[i];
    }
    for (double& x : r) x = unit(random);
    std::vector<double> slope, curvature;
    const mech::TermPoint p = at.point(y, slope, curvature);
    // J u against the difference of f along u.
    std::vector<double> ju(n, 0.0);
    at.terms.jacobian_product(at.point(y, slope, curvature), u, ju);
    EXPECT_LT(relative(ju, difference(at.f(along(y, u, h)), at.f(along(y, u, -h)), h)), tol) << name << " J u";
    // sum_j r_j df/dp_j against the difference of f with the coefficients scaled.
    std::vector<double> fp(n, 0.0);
    for (std::size_t j = 0; j < m; ++j) {
      std::vector<double> column(n, 0.0);
      at.terms.parameter_jacobian(at.point(y, slope, curvature), j, column);
      for (std::size_t i = 0; i < n; ++i) fp[i] += r[j] * column[i];
    }
    EXPECT_LT(relative(fp, difference(at.f_scaled(y, r, e), at.f_scaled(y, r, -e), e)), tol) << name << " df/dp";
    // H[u, v] against the difference of J v along u.
    std::vector<double> huv(n, 0.0);
    at.terms.hessian_product(at.point(y, slope, curvature), u, v, huv);
    EXPECT_LT(relative(huv, at.jacobian_difference(y, u, hessian_step, v)), hessian_tol)
        << name << " H[u, v]";
    // sum_j r_j (dJ/dp_j) u against the difference of sum_j r_j df/dp_j along u.
    const auto fp_at = [&](const std::vector<double>& z) {
      std::vector<double> out(n, 0.0), column(n);
      const mech::TermPoint q = at.point(z, slope, curvature);
      for (std::size_t j = 0; j < m; ++j) {
        std::fill(column.begin(), column.end(), 0.0);
        at.terms.parameter_jacobian(q, j, column);
        for (std::size_t i = 0; i < n; ++i) out[i] += r[j] * column[i];
      }
      return out;
    };
    std::vector<double> jpu(n, 0.0);
    for (std::size_t j = 0; j < m; ++j) {
      std::vector<double> column(n, 0.0);
      at.terms.parameter_jacobian_product(at.point(y, slope, curvature), j, u, column);
      for (std::size_t i = 0; i < n; ++i) jpu[i] += r[j] * column[i];
    }
    EXPECT_LT(relative(jpu, difference(fp_at(along(y, u, h)), fp_at(along(y, u, -h)), h)), tol) << name << " dJ/dp u";

    // The transposes against w^T of the forward terms.
    const mech::TermPoint q = at.point(y, slope, curvature);
    std::vector<double> wfp(m), wjpu(m), whu(n), forward(n), column(n);
    at.terms.parameter_jacobian_transpose(q, w, wfp);
    at.terms.parameter_jacobian_product_transpose(q, w, u, wjpu);
    at.terms.hessian_transpose_product(q, w, u, whu);
    std::vector<double> want_fp(m), want_jpu(m);
    for (std::size_t j = 0; j < m; ++j) {
      std::fill(column.begin(), column.end(), 0.0);
      at.terms.parameter_jacobian(q, j, column);
      want_fp[j] = dot(w, column);
      std::fill(column.begin(), column.end(), 0.0);
      at.terms.parameter_jacobian_product(q, j, u, column);
      want_jpu[j] = dot(w, column);
    }
    EXPECT_LT(relative(wfp, want_fp), 1e-12) << name << " w^T df/dp";
    EXPECT_LT(relative(wjpu, want_jpu), 1e-12) << name << " w^T (dJ/dp) u";
    std::fill(forward.begin(), forward.end(), 0.0);
    at.terms.hessian_product(q, u, v, forward);
    EXPECT_NEAR(dot(whu, v), dot(w, forward), 1e-12 * std::fabs(dot(w, forward)) + 1e-300) << name << " w^T H[u, .]";
    (void)p;
  }
}

// A positive state with spread-out values of about `scale`.
std::vector<double> spread_state(std::size_t n, double scale) {
  std::vector<double> y(n);
  for (std::size_t s = 0; s < n; ++s) y[s] = scale * (1 + static_cast<double>(s * 37 % 101) / 10);
  return y;
}

mech::Mechanism parsed(const std::string& text) {
  mech::ParseResult p = mech::parse(text, "test.eqn");
  EXPECT_TRUE(p.ok());
  return std::move(*p.mechanism);
}

TEST(ParameterTerms, SmallFilesAgreeWithDifferencesOfTheirDerivativeAndJacobian) {
  // Robertson and the Oregonator (second order, catalysts), and orders the
  // two leave out: a fractional one, three factors of one species and a
  // fixed reactant.
  const std::vector<std::pair<std::string, std::string>> files{
      {"robertson", read_text(fs::path(MECHANISMS_DIR) / "robertson.eqn")},
      {"oregonator", read_text(fs::path(MECHANISMS_DIR) / "oregonator.eqn")},
      {"orders", "#DEFVAR\nA = IGNORE ;\nB = IGNORE ;\nC = IGNORE ;\n#DEFFIX\nM = IGNORE ;\n#EQUATIONS\n"
                 "<F> 0.5 A + B = C : 2.0 ;\n<T> 3 A = A + B : 0.7 ;\n<M> B + M = C + M : 0.1 ;\n"
                 "<P> A + B + C = 2 A : 1.5 ;\n#INITVALUES\nA = 1 ;\nM = 2 ;\n"},
      // A quantity of the state: coefficients linear and quadratic in it.
      {"ro2", "#INLINE F90_RCONST\n  RO2 = C(ind_A) + C(ind_B)\n#ENDINLINE\n#EQUATIONS\n"
              "<L> C + A = D : 0.2*RO2 ;\n<Q> D = C : 0.3*RO2*RO2 ;\n<E> A = E : 0.5 ;\n<B> B + D = A : 2 ;\n"},
  };
  for (const auto& [name, text] : files) {
    const mech::Compiled compiled(parsed(text));
    check_terms(compiled, 0.0, spread_state(compiled.species_count(), 0.1), 1e-7, name);
  }
}

TEST(ParameterTerms, SmallStratoAtNoonAgreesWithDifferences) {
  const fs::path kpp = extracted("terms_strato", "*/models/small_strato.*");
  if (kpp.empty()) GTEST_SKIP() << "no KPP tarball at " << KPP_TARBALL << " (set KINSIM_KPP_TARBALL)";
  const auto loaded = mech::load((kpp / "models" / "small_strato.def").string());
  ASSERT_TRUE(loaded.ok());
  const mech::Compiled compiled(*loaded.parsed.mechanism);
  ASSERT_FALSE(compiled.time_dependent().empty());
  check_terms(compiled, 12.5 * 3600, spread_state(compiled.species_count(), 1e8), 1e-7, "small_strato", 1e8);
}

TEST(ParameterTerms, TheMcmAtNoonAgreesWithDifferencesWithRo2sCoupling) {
  const fs::path kpp = extracted("terms_mcm", "*/examples/mcm/*");
  if (kpp.empty()) GTEST_SKIP() << "no KPP tarball at " << KPP_TARBALL << " (set KINSIM_KPP_TARBALL)";
  const fs::path mcm = kpp / "examples" / "mcm";
  std::ofstream(mcm / "isoprene.kpp") << "#INCLUDE mcm_isoprene.eqn\n#INTEGRATOR rosenbrock\n";
  const auto loaded = mech::load((mcm / "isoprene.kpp").string());
  ASSERT_TRUE(loaded.ok());
  const mech::Compiled compiled(*loaded.parsed.mechanism);
  ASSERT_TRUE(compiled.has_state_coupling());
  ASSERT_GT(mech::ParameterTerms(compiled).coupling_count(), 100u);
  // Its coefficients hold the air's M and O2 (environment quantities, not
  // fixed species): J's entries that do not change with y dwarf those that
  // do, so J's difference needs a longer step (exact for the bilinear
  // terms, 1e-6 of truncation for RO2's cubic ones) and leaves about 1e-6
  // of rounding.
  check_terms(compiled, 12 * 3600.0, spread_state(compiled.species_count(), 1e7), 1e-6, "mcm", 1e7, 1e-3, 1e-5);
}

}  // namespace
