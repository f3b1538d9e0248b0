// Models written out by hand for the adjoint's tests, each with its
// derivative, Jacobian and the second-derivative products of
// ode/sensitivity/adjoint_model.hpp, all from the formulas on paper. The
// parameters are public, so that a test perturbs them for finite
// differences.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "ode/solver.hpp"

namespace adjoint_test {

using In = std::span<const double>;
using Out = std::span<double>;
using Jac = ode::MatrixRef<double>;

// A -> B at rate k A.
struct Decay {
  std::vector<double> p{0.7};  // k
  std::size_t size() const { return 2; }
  std::size_t parameter_count() const { return p.size(); }
  void rhs(double, In y, Out f) const {
    f[0] = -p[0] * y[0];
    f[1] = p[0] * y[0];
  }
  void jacobian(double, In, Jac J) const {
    J(0, 0) = -p[0];
    J(1, 0) = p[0];
  }
  void hessian_transpose_product(double, In, In, In, Out out) const { out[0] = out[1] = 0; }
  void parameter_jacobian_transpose(double, In y, In w, Out out) const { out[0] = y[0] * (w[1] - w[0]); }
  void parameter_jacobian_product_transpose(double, In, In u, In w, Out out) const {
    out[0] = u[0] * (w[1] - w[0]);
  }
};

// Robertson's reactions: A -> B (k1), 2B -> B + C (k2), B + C -> A + C (k3).
struct Robertson {
  std::vector<double> p{0.04, 3e7, 1e4};
  std::size_t size() const { return 3; }
  std::size_t parameter_count() const { return p.size(); }
  void rhs(double, In y, Out f) const {
    f[0] = -p[0] * y[0] + p[2] * y[1] * y[2];
    f[1] = p[0] * y[0] - p[2] * y[1] * y[2] - p[1] * y[1] * y[1];
    f[2] = p[1] * y[1] * y[1];
  }
  void jacobian(double, In y, Jac J) const {
    J(0, 0) = -p[0];
    J(0, 1) = p[2] * y[2];
    J(0, 2) = p[2] * y[1];
    J(1, 0) = p[0];
    J(1, 1) = -p[2] * y[2] - 2 * p[1] * y[1];
    J(1, 2) = -p[2] * y[1];
    J(2, 1) = 2 * p[1] * y[1];
  }
  void hessian_transpose_product(double, In, In u, In w, Out out) const {
    const double s3 = p[2] * (w[0] - w[1]), s2 = 2 * p[1] * (w[2] - w[1]);
    out[0] = 0;
    out[1] = s3 * u[2] + s2 * u[1];
    out[2] = s3 * u[1];
  }
  void parameter_jacobian_transpose(double, In y, In w, Out out) const {
    out[0] = y[0] * (w[1] - w[0]);
    out[1] = y[1] * y[1] * (w[2] - w[1]);
    out[2] = y[1] * y[2] * (w[0] - w[1]);
  }
  void parameter_jacobian_product_transpose(double, In y, In u, In w, Out out) const {
    out[0] = u[0] * (w[1] - w[0]);
    out[1] = 2 * y[1] * u[1] * (w[2] - w[1]);
    out[2] = (y[2] * u[1] + y[1] * u[2]) * (w[0] - w[1]);
  }
};

// The Oregonator (Field and Noyes) in Hairer and Wanner's scaling; the
// parameters s, w, q and the stoichiometric factor f.
struct Oregonator {
  std::vector<double> p{77.27, 0.161, 8.375e-6, 1.0};
  std::size_t size() const { return 3; }
  std::size_t parameter_count() const { return p.size(); }
  void rhs(double, In y, Out f) const {
    const double s = p[0], w = p[1], q = p[2], fp = p[3];
    f[0] = s * (y[1] - y[0] * y[1] + y[0] - q * y[0] * y[0]);
    f[1] = (-y[1] - y[0] * y[1] + fp * y[2]) / s;
    f[2] = w * (y[0] - y[2]);
  }
  void jacobian(double, In y, Jac J) const {
    const double s = p[0], w = p[1], q = p[2], fp = p[3];
    J(0, 0) = s * (-y[1] + 1 - 2 * q * y[0]);
    J(0, 1) = s * (1 - y[0]);
    J(1, 0) = -y[1] / s;
    J(1, 1) = (-1 - y[0]) / s;
    J(1, 2) = fp / s;
    J(2, 0) = w;
    J(2, 2) = -w;
  }
  void hessian_transpose_product(double, In, In u, In w, Out out) const {
    const double s = p[0], q = p[2];
    out[0] = w[0] * (-2 * s * q * u[0] - s * u[1]) - w[1] * u[1] / s;
    out[1] = -w[0] * s * u[0] - w[1] * u[0] / s;
    out[2] = 0;
  }
  void parameter_jacobian_transpose(double, In y, In w, Out out) const {
    const double s = p[0], q = p[2], fp = p[3];
    const double g0 = y[1] - y[0] * y[1] + y[0] - q * y[0] * y[0];
    const double g1 = -y[1] - y[0] * y[1] + fp * y[2];
    out[0] = w[0] * g0 - w[1] * g1 / (s * s);
    out[1] = w[2] * (y[0] - y[2]);
    out[2] = -w[0] * s * y[0] * y[0];
    out[3] = w[1] * y[2] / s;
  }
  void parameter_jacobian_product_transpose(double, In y, In u, In w, Out out) const {
    const double s = p[0], q = p[2], fp = p[3];
    out[0] = w[0] * ((-y[1] + 1 - 2 * q * y[0]) * u[0] + (1 - y[0]) * u[1]) +
             w[1] * (y[1] * u[0] + (1 + y[0]) * u[1] - fp * u[2]) / (s * s);
    out[1] = w[2] * (u[0] - u[2]);
    out[2] = -2 * s * y[0] * u[0] * w[0];
    out[3] = w[1] * u[2] / s;
  }
};

// Mass action on a list of reactions of one or two reactants and up to two
// products, the parameters their rate constants. none marks an absent
// species. It gives J^T w reaction by reaction, as a mechanism would.
struct MassAction {
  static constexpr int none = -1;
  struct Reaction {
    int a, b;  // reactants (b = none: first order; b = a: second order in a)
    int c, d;  // products
  };
  std::size_t n = 0;
  std::vector<Reaction> reactions;
  std::vector<double> p;

  std::size_t size() const { return n; }
  std::size_t parameter_count() const { return p.size(); }

  // The reaction's species changes against w: sum of nu_m w_m.
  static double weigh(const Reaction& r, In w) {
    double s = -w[static_cast<std::size_t>(r.a)];
    if (r.b != none) s -= w[static_cast<std::size_t>(r.b)];
    if (r.c != none) s += w[static_cast<std::size_t>(r.c)];
    if (r.d != none) s += w[static_cast<std::size_t>(r.d)];
    return s;
  }
  static double product(const Reaction& r, In y) {
    return r.b == none ? y[static_cast<std::size_t>(r.a)] : y[static_cast<std::size_t>(r.a)] * y[static_cast<std::size_t>(r.b)];
  }
  // d(product)/dy_a and d(product)/dy_b (a == b: both halves of 2 y_a).
  static void gradient(const Reaction& r, In y, double& da, double& db) {
    da = r.b == none ? 1.0 : y[static_cast<std::size_t>(r.b)];
    db = r.b == none ? 0.0 : y[static_cast<std::size_t>(r.a)];
  }
  template <class F>
  static void each_species(const Reaction& r, F&& f) {
    f(r.a, -1.0);
    if (r.b != none) f(r.b, -1.0);
    if (r.c != none) f(r.c, 1.0);
    if (r.d != none) f(r.d, 1.0);
  }

  void rhs(double, In y, Out f) const {
    for (std::size_t m = 0; m < n; ++m) f[m] = 0;
    for (std::size_t k = 0; k < reactions.size(); ++k) {
      const double rate = p[k] * product(reactions[k], y);
      each_species(reactions[k], [&](int m, double nu) { f[static_cast<std::size_t>(m)] += nu * rate; });
    }
  }
  void jacobian(double, In y, Jac J) const {
    for (std::size_t k = 0; k < reactions.size(); ++k) {
      const Reaction& r = reactions[k];
      double da, db;
      gradient(r, y, da, db);
      each_species(r, [&](int m, double nu) {
        const auto i = static_cast<std::size_t>(m);
        J(i, static_cast<std::size_t>(r.a)) += nu * p[k] * da;
        if (r.b != none) J(i, static_cast<std::size_t>(r.b)) += nu * p[k] * db;
      });
    }
  }
  void jacobian_transpose_product(double, In y, In w, Out out) const {
    for (std::size_t m = 0; m < n; ++m) out[m] = 0;
    for (std::size_t k = 0; k < reactions.size(); ++k) {
      const Reaction& r = reactions[k];
      double da, db;
      gradient(r, y, da, db);
      const double s = weigh(r, w) * p[k];
      out[static_cast<std::size_t>(r.a)] += s * da;
      if (r.b != none) out[static_cast<std::size_t>(r.b)] += s * db;
    }
  }
  void hessian_transpose_product(double, In, In u, In w, Out out) const {
    for (std::size_t m = 0; m < n; ++m) out[m] = 0;
    for (std::size_t k = 0; k < reactions.size(); ++k) {
      const Reaction& r = reactions[k];
      if (r.b == none) continue;
      const double s = weigh(r, w) * p[k];
      const auto a = static_cast<std::size_t>(r.a), b = static_cast<std::size_t>(r.b);
      out[a] += s * u[b];
      out[b] += s * u[a];
    }
  }
  void parameter_jacobian_transpose(double, In y, In w, Out out) const {
    for (std::size_t k = 0; k < reactions.size(); ++k) out[k] = weigh(reactions[k], w) * product(reactions[k], y);
  }
  void parameter_jacobian_product_transpose(double, In y, In u, In w, Out out) const {
    for (std::size_t k = 0; k < reactions.size(); ++k) {
      const Reaction& r = reactions[k];
      double da, db;
      gradient(r, y, da, db);
      double along = da * u[static_cast<std::size_t>(r.a)];
      if (r.b != none) along += db * u[static_cast<std::size_t>(r.b)];
      out[k] = weigh(r, w) * along;
    }
  }
};

// A chain X0 -> X1 -> ... -> X(n-1), each link also taken by X(i) + X(i+1) ->
// X(i+2) + X(i+1) (X(i+1) a catalyst), rate constants spread over two
// decades: J has two sub-diagonals and one super-diagonal.
inline MassAction chain(std::size_t n) {
  MassAction m;
  m.n = n;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    m.reactions.push_back({static_cast<int>(i), MassAction::none, static_cast<int>(i + 1), MassAction::none});
    m.p.push_back(0.5 + 20.0 * static_cast<double>((i * 7) % 11) / 11.0);
  }
  for (std::size_t i = 0; i + 2 < n; ++i) {
    m.reactions.push_back({static_cast<int>(i), static_cast<int>(i + 1), static_cast<int>(i + 2), static_cast<int>(i + 1)});
    m.p.push_back(1.0 + 5.0 * static_cast<double>((i * 3) % 5));
  }
  return m;
}

}  // namespace adjoint_test
