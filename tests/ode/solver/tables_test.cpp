// Every Rosenbrock table against the order conditions. The kernel's form
// (stage vectors k_i, weights a, c, b) is turned back into the classical one
// (alpha, Gamma with gamma on the diagonal, b): Gamma^-1 = I/gamma - C,
// alpha = a Gamma, b_classical = b Gamma. Then for every rooted tree t up to
// the order, sum_j b_j Phi_j(t) = 1/density(t), where Phi takes alpha + Gamma
// at a vertex with one child and alpha at one with more (Hairer-Wanner, the
// Rosenbrock conditions with J exact). The same holds for the embedded
// solution (b less e) to its order and for the continuous extension at
// every theta with right-hand side theta^|t|/density(t).
//
// A W-method keeps its order with any matrix A in place of J: its
// conditions are those of the trees whose vertices with one child are each
// either an f vertex (weight alpha) or an A vertex (weight Gamma); a tree
// without A vertices asks for 1/density(t), one with any for 0 (Hairer-
// Wanner's W-method conditions). A table that says it tolerates an old J
// meets them to its orders; the others do not.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "ode/solver/kaps_rentrop_table.hpp"
#include "ode/solver/rodas4_table.hpp"
#include "ode/solver/rodas5p_table.hpp"
#include "ode/solver/ros34pw2_table.hpp"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

// A rooted tree: its children.
struct Tree {
  std::vector<Tree> children;
  int order() const {
    int o = 1;
    for (const Tree& c : children) o += c.order();
    return o;
  }
  double density() const {
    double d = order();
    for (const Tree& c : children) d *= c.density();
    return d;
  }
};

// All trees of each order up to max (order 5: 1, 1, 2, 4, 9).
std::vector<std::vector<Tree>> trees_up_to(int max) {
  std::vector<std::vector<Tree>> by_order(max + 1);
  by_order[1] = {Tree{}};
  // Children as a multiset: non-increasing sequence of (order, index).
  for (int n = 2; n <= max; ++n) {
    std::function<void(int, int, int, std::vector<Tree>&)> extend =
        [&](int left, int max_order, int max_index, std::vector<Tree>& kids) {
          if (left == 0) {
            by_order[n].push_back(Tree{kids});
            return;
          }
          for (int o = std::min(left, max_order); o >= 1; --o) {
            const int top = o == max_order ? max_index : static_cast<int>(by_order[o].size()) - 1;
            for (int i = top; i >= 0; --i) {
              kids.push_back(by_order[o][static_cast<std::size_t>(i)]);
              extend(left - o, o, i, kids);
              kids.pop_back();
            }
          }
        };
    std::vector<Tree> kids;
    extend(n - 1, n - 1, static_cast<int>(by_order[n - 1].size()) - 1, kids);
  }
  return by_order;
}

Mat inverse_lower(const Mat& m) {  // lower triangular
  const std::size_t s = m.size();
  Mat inv(s, Vec(s, 0.0));
  for (std::size_t j = 0; j < s; ++j) {
    inv[j][j] = 1.0 / m[j][j];
    for (std::size_t i = j + 1; i < s; ++i) {
      double sum = 0.0;
      for (std::size_t k = j; k < i; ++k) sum += m[i][k] * inv[k][j];
      inv[i][j] = -sum / m[i][i];
    }
  }
  return inv;
}

struct Classical {
  std::size_t s;
  double gamma;
  Mat alpha, Gamma, beta;  // beta = alpha + Gamma
  Mat gamma_inverse;
  Vec alpha_i, gamma_i;    // the table's abscissae and df/dt weights
};

template <class Table>
Classical classical(const Table& t) {
  const std::size_t s = Table::stages;
  Classical c{s, t.gamma, Mat(s, Vec(s)), {}, Mat(s, Vec(s)), Mat(s, Vec(s)), Vec(s), Vec(s)};
  for (std::size_t i = 0; i < s; ++i)
    for (std::size_t j = 0; j < s; ++j)
      c.gamma_inverse[i][j] = (i == j ? 1.0 / t.gamma : 0.0) - (j < i ? t.c[i][j] : 0.0);
  c.Gamma = inverse_lower(c.gamma_inverse);
  for (std::size_t i = 0; i < s; ++i) {
    c.alpha_i[i] = t.alpha[i];
    c.gamma_i[i] = t.gamma_t[i];
    for (std::size_t j = 0; j < s; ++j) {
      double sum = 0.0;
      for (std::size_t k = 0; k < s; ++k) sum += (k < i ? t.a[i][k] : 0.0) * c.Gamma[k][j];
      c.alpha[i][j] = sum;
      c.beta[i][j] = sum + c.Gamma[i][j];
    }
  }
  return c;
}

Vec phi(const Classical& c, const Tree& t) {
  Vec v(c.s, 1.0);
  if (t.children.size() == 1) {
    const Vec p = phi(c, t.children[0]);
    for (std::size_t i = 0; i < c.s; ++i) {
      double sum = 0.0;
      for (std::size_t j = 0; j < c.s; ++j) sum += c.beta[i][j] * p[j];
      v[i] = sum;
    }
    return v;
  }
  for (const Tree& child : t.children) {
    const Vec p = phi(c, child);
    for (std::size_t i = 0; i < c.s; ++i) {
      double sum = 0.0;
      for (std::size_t j = 0; j < c.s; ++j) sum += c.alpha[i][j] * p[j];
      v[i] *= sum;
    }
  }
  return v;
}

// Kernel-form weights m to classical b = m Gamma.
Vec to_classical(const Classical& c, const Vec& m) {
  Vec b(c.s, 0.0);
  for (std::size_t j = 0; j < c.s; ++j)
    for (std::size_t i = 0; i < c.s; ++i) b[j] += m[i] * c.Gamma[i][j];
  return b;
}

// Largest defect over the trees of one order, with theta^order on the right.
double defect(const Classical& c, const Vec& m, const std::vector<Tree>& trees, int order,
              double theta = 1.0) {
  const Vec b = to_classical(c, m);
  double worst = 0.0;
  for (const Tree& t : trees) {
    const Vec p = phi(c, t);
    double sum = 0.0;
    for (std::size_t j = 0; j < c.s; ++j) sum += b[j] * p[j];
    worst = std::max(worst, std::fabs(sum - std::pow(theta, order) / t.density()));
  }
  return worst;
}

// Elementary weights of the W-trees over one ordinary tree: every choice of
// f or A at each vertex with one child, and whether the choice has an A.
struct WWeight {
  Vec phi;
  bool has_a;
};
Vec times(const Mat& m, const Vec& v) {
  Vec r(v.size(), 0.0);
  for (std::size_t i = 0; i < v.size(); ++i)
    for (std::size_t j = 0; j < v.size(); ++j) r[i] += m[i][j] * v[j];
  return r;
}
std::vector<WWeight> w_weights(const Classical& c, const Tree& t) {
  if (t.children.empty()) return {{Vec(c.s, 1.0), false}};
  std::vector<WWeight> out;
  if (t.children.size() == 1) {
    for (const WWeight& w : w_weights(c, t.children[0])) {
      out.push_back({times(c.alpha, w.phi), w.has_a});
      out.push_back({times(c.Gamma, w.phi), true});
    }
    return out;
  }
  out = {{Vec(c.s, 1.0), false}};
  for (const Tree& child : t.children) {
    std::vector<WWeight> next;
    for (const WWeight& so_far : out)
      for (const WWeight& w : w_weights(c, child)) {
        const Vec p = times(c.alpha, w.phi);
        WWeight joined = so_far;
        for (std::size_t i = 0; i < c.s; ++i) joined.phi[i] *= p[i];
        joined.has_a = joined.has_a || w.has_a;
        next.push_back(joined);
      }
    out = next;
  }
  return out;
}
double w_defect(const Classical& c, const Vec& m, const std::vector<Tree>& trees, int order,
                double theta = 1.0) {
  const Vec b = to_classical(c, m);
  double worst = 0.0;
  for (const Tree& t : trees)
    for (const WWeight& w : w_weights(c, t)) {
      double sum = 0.0;
      for (std::size_t j = 0; j < c.s; ++j) sum += b[j] * w.phi[j];
      const double wanted = w.has_a ? 0.0 : std::pow(theta, order) / t.density();
      worst = std::max(worst, std::fabs(sum - wanted));
    }
  return worst;
}

struct Case {
  const char* name;
  Classical c;
  Vec b, e;
  std::vector<Vec> dense;
  std::vector<bool> reuses_f;
  int order, embedded_order, dense_order;
  bool stiffly_accurate;
  double r_infinity;  // stability function at infinity
  bool tolerates_old_jacobian;
};

template <class Table>
Case make_case(const char* name, const Table& t, bool stiffly_accurate, double r_inf) {
  Case k{name, classical(t), {}, {}, {}, {}, t.order, t.embedded_order, t.dense_order,
         stiffly_accurate, r_inf, t.tolerates_old_jacobian};
  for (std::size_t j = 0; j < Table::stages; ++j) {
    k.b.push_back(t.b[j]);
    k.e.push_back(t.e[j]);
    k.reuses_f.push_back(t.reuses_f[j]);
  }
  for (std::size_t r = 0; r < Table::dense_terms; ++r) k.dense.emplace_back(t.dense[r], t.dense[r] + Table::stages);
  return k;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      make_case("kaps_rentrop", ode::kaps_rentrop_table, false, 1.0 / 3.0),
      make_case("rodas4", ode::rodas4_table, true, 0.0),
      make_case("rodas5p", ode::rodas5p_table, true, 0.0),
      make_case("ros34pw2", ode::ros34pw2_table, true, 0.0),
  };
  return all;
}

const auto TREES = trees_up_to(6);
// Published coefficients carry 16 digits; their order conditions hold to
// about that, amplified by the sizes of the weights.
constexpr double TOL = 1e-12;

class Table : public ::testing::TestWithParam<std::size_t> {
 protected:
  const Case& tc() const { return cases()[GetParam()]; }
};


TEST_P(Table, AbscissaeAndDfDtWeightsAreTheRowSums) {
  const Case& k = tc();
  for (std::size_t i = 0; i < k.c.s; ++i) {
    double sa = 0.0, sg = 0.0;
    for (std::size_t j = 0; j < k.c.s; ++j) {
      sa += k.c.alpha[i][j];
      sg += k.c.Gamma[i][j];
    }
    EXPECT_NEAR(sa, k.c.alpha_i[i], TOL) << k.name << " alpha of stage " << i + 1;
    EXPECT_NEAR(sg, k.c.gamma_i[i], TOL) << k.name << " df/dt weight of stage " << i + 1;
  }
}

TEST_P(Table, SolutionHasItsOrderAndNoMore) {
  const Case& k = tc();
  for (int p = 1; p <= k.order; ++p)
    EXPECT_LT(defect(k.c, k.b, TREES[static_cast<std::size_t>(p)], p), TOL) << k.name << " order " << p;
  EXPECT_GT(defect(k.c, k.b, TREES[static_cast<std::size_t>(k.order + 1)], k.order + 1), 1e-6)
      << k.name;
}

TEST_P(Table, EmbeddedSolutionHasItsOrderAndNoMore) {
  const Case& k = tc();
  Vec embedded(k.c.s);
  for (std::size_t j = 0; j < k.c.s; ++j) embedded[j] = k.b[j] - k.e[j];
  for (int p = 1; p <= k.embedded_order; ++p)
    EXPECT_LT(defect(k.c, embedded, TREES[static_cast<std::size_t>(p)], p), TOL) << k.name << " order " << p;
  const int next = k.embedded_order + 1;
  EXPECT_GT(defect(k.c, embedded, TREES[static_cast<std::size_t>(next)], next), 1e-6) << k.name;
}

TEST_P(Table, ContinuousExtensionHasItsOrderAtEveryTheta) {
  const Case& k = tc();
  double next_defect = 0.0;  // largest defect of the next order inside the step
  for (const double theta : {0.0, 0.2, 0.5, 0.7, 1.0}) {
    // m(theta) = theta b + theta (1 - theta) (w_1 + theta w_2 + ...)
    Vec m(k.c.s);
    for (std::size_t j = 0; j < k.c.s; ++j) {
      double inner = 0.0;
      for (std::size_t r = k.dense.size(); r-- > 0;) inner = k.dense[r][j] + theta * inner;
      m[j] = theta * k.b[j] + theta * (1.0 - theta) * inner;
    }
    for (int p = 1; p <= k.dense_order; ++p)
      EXPECT_LT(defect(k.c, m, TREES[static_cast<std::size_t>(p)], p, theta), 1e-11)
          << k.name << " theta " << theta << " order " << p;
    if (theta > 0.0 && theta < 1.0) {
      const int next = k.dense_order + 1;
      next_defect = std::max(next_defect, defect(k.c, m, TREES[static_cast<std::size_t>(next)], next, theta));
    }
  }
  EXPECT_GT(next_defect, 1e-6) << k.name << ": the extension has a higher order than stated";
}

TEST_P(Table, StabilityAtInfinity) {
  // R(z) = 1 + z b^T (I - z beta)^-1 1  ->  R(inf) = 1 - b^T beta^-1 1.
  const Case& k = tc();
  const Vec b = to_classical(k.c, k.b);
  const Mat inv = inverse_lower(k.c.beta);
  double r = 1.0;
  for (std::size_t i = 0; i < k.c.s; ++i)
    for (std::size_t j = 0; j < k.c.s; ++j) r -= b[i] * inv[i][j];
  EXPECT_NEAR(std::fabs(r), k.r_infinity, 1e-12) << k.name;
}

TEST_P(Table, StiffAccuracyAndReusedStages) {
  const Case& k = tc();
  const std::size_t s = k.c.s;
  if (k.stiffly_accurate) {
    // The solution is the last stage's state plus its k: b = a_s. + e_s.
    const Vec b = to_classical(k.c, k.b);
    for (std::size_t j = 0; j < s; ++j) EXPECT_NEAR(b[j], k.c.beta[s - 1][j], TOL) << k.name << " " << j;
  }
  for (std::size_t i = 1; i < s; ++i) {
    if (!k.reuses_f[i]) continue;
    EXPECT_EQ(k.c.alpha_i[i], k.c.alpha_i[i - 1]) << k.name;
    for (std::size_t j = 0; j < s; ++j) EXPECT_NEAR(k.c.alpha[i][j], k.c.alpha[i - 1][j], TOL) << k.name;
  }
}

// The largest order to which the W-conditions hold for weights m(theta).
template <class Weights>
int w_order(const Case& k, Weights m_of, const std::vector<double>& thetas) {
  int p = 0;
  for (; p + 1 < static_cast<int>(TREES.size()); ++p)
    for (const double theta : thetas)
      if (w_defect(k.c, m_of(theta), TREES[static_cast<std::size_t>(p + 1)], p + 1, theta) > TOL)
        return p;
  return p;
}

TEST_P(Table, WConditionsHoldExactlyWhenTheTableSaysAnOldJacobianWill) {
  const Case& k = tc();
  Vec embedded(k.c.s);
  for (std::size_t j = 0; j < k.c.s; ++j) embedded[j] = k.b[j] - k.e[j];
  const int solution = w_order(k, [&](double) { return k.b; }, {1.0});
  if (!k.tolerates_old_jacobian) {
    EXPECT_LT(solution, k.order) << k.name << " meets the W-conditions: say so in its table";
    return;
  }
  EXPECT_EQ(solution, k.order) << k.name;
  EXPECT_EQ(w_order(k, [&](double) { return embedded; }, {1.0}), k.embedded_order) << k.name;
  const auto dense = [&](double theta) {
    Vec m(k.c.s);
    for (std::size_t j = 0; j < k.c.s; ++j) {
      double inner = 0.0;
      for (std::size_t r = k.dense.size(); r-- > 0;) inner = k.dense[r][j] + theta * inner;
      m[j] = theta * k.b[j] + theta * (1.0 - theta) * inner;
    }
    return m;
  };
  EXPECT_EQ(w_order(k, dense, {0.2, 0.5, 0.7}), k.dense_order) << k.name;
}

INSTANTIATE_TEST_SUITE_P(Rosenbrock, Table, ::testing::Values(0u, 1u, 2u, 3u),
                         [](const auto& info) { return std::string(cases()[info.param].name); });

TEST(Trees, CountsPerOrder) {
  const std::size_t expected[] = {0, 1, 1, 2, 4, 9, 20};
  for (std::size_t n = 1; n <= 6; ++n) EXPECT_EQ(TREES[n].size(), expected[n]) << n;
}

}  // namespace
