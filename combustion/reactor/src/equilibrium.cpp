#include "combustion/reactor/equilibrium.hpp"

#include <algorithm>
#include <cmath>

#include "combustion/kinetics/kinetics.hpp"
#include "combustion/kinetics/nasa7.hpp"
#include "combustion/reactor/ideal_gas.hpp"

namespace combustion::reactor {

namespace {

// Solves a x = b in place (a row-major m by m) by Gaussian elimination with
// partial pivoting; false when singular.
bool solve_small(std::vector<double>& a, std::vector<double>& b, std::size_t m) {
  for (std::size_t col = 0; col < m; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < m; ++r)
      if (std::abs(a[r * m + col]) > std::abs(a[pivot * m + col])) pivot = r;
    if (a[pivot * m + col] == 0) return false;
    if (pivot != col) {
      for (std::size_t c = 0; c < m; ++c) std::swap(a[col * m + c], a[pivot * m + c]);
      std::swap(b[col], b[pivot]);
    }
    for (std::size_t r = col + 1; r < m; ++r) {
      const double f = a[r * m + col] / a[col * m + col];
      for (std::size_t c = col; c < m; ++c) a[r * m + c] -= f * a[col * m + c];
      b[r] -= f * b[col];
    }
  }
  for (std::size_t col = m; col-- > 0;) {
    double s = b[col];
    for (std::size_t c = col + 1; c < m; ++c) s -= a[col * m + c] * b[c];
    b[col] = s / a[col * m + col];
  }
  return true;
}

}  // namespace

Equilibrium equilibrium_hp(const chemkin::Mechanism& m, double t, double p, std::span<const double> y) {
  return equilibrium_hp(m, t, p, y, t, y);
}

Equilibrium equilibrium_hp(const chemkin::Mechanism& m, double t, double p, std::span<const double> y,
                           double t_guess, std::span<const double> y_guess) {
  using kinetics::gas_constant;
  const std::size_t ns = m.species.size();
  const std::vector<double> b_all = element_moles(m, y);  // mol/kg
  const double h_target = enthalpy_mass(m, t, y);         // J/kg
  // The elements present, and the species made of them alone.
  std::vector<std::size_t> elements, species;
  std::vector<int> column(m.elements.size(), -1);
  for (std::size_t j = 0; j < b_all.size(); ++j)
    if (b_all[j] > 0) column[j] = static_cast<int>(elements.size()), elements.push_back(j);
  for (std::size_t k = 0; k < ns; ++k) {
    bool present = true;
    for (const auto& a : m.species[k].atoms) present = present && (a.count == 0 || column[a.element] >= 0);
    if (present) species.push_back(k);
  }
  const std::size_t ne = elements.size(), ks = species.size(), size = ne + 2;
  std::vector<double> atoms(ks * ne);  // atoms[i * ne + j]: element j in species i
  for (std::size_t i = 0; i < ks; ++i)
    for (const auto& a : m.species[species[i]].atoms)
      if (column[a.element] >= 0) atoms[i * ne + static_cast<std::size_t>(column[a.element])] += a.count;
  const double log_p = std::log(p / kinetics::standard_pressure);

  // Unknowns: lambda_0 .. lambda_{ne-1}, ln N, ln T.
  std::vector<double> u(size), g(ks), h(ks), cp(ks), n(ks);
  double temperature = t_guess;
  auto thermo = [&](double temp) {
    for (std::size_t i = 0; i < ks; ++i) {
      const auto& fit = m.species[species[i]].thermo;
      g[i] = kinetics::g_over_rt(fit, temp), h[i] = kinetics::h_over_rt(fit, temp), cp[i] = kinetics::cp_over_r(fit, temp);
    }
  };
  // The start: the potentials that fit the guess's mole fractions best, in
  // least squares weighted by the mole fractions (absent species floored).
  {
    thermo(temperature);
    const std::vector<double> x = mole_fractions(m, y_guess);
    double moles = 0;
    for (std::size_t k = 0; k < ns; ++k) moles += y_guess[k] / m.species[k].molar_mass;
    std::vector<double> normal(ne * ne), rhs(ne);
    for (std::size_t i = 0; i < ks; ++i) {
      const double xi = std::max(x[species[i]], 1e-10);
      const double w = xi, r = std::log(xi) + g[i] + log_p;
      for (std::size_t a = 0; a < ne; ++a) {
        rhs[a] += w * atoms[i * ne + a] * r;
        for (std::size_t c = 0; c < ne; ++c) normal[a * ne + c] += w * atoms[i * ne + a] * atoms[i * ne + c];
      }
    }
    if (solve_small(normal, rhs, ne))
      for (std::size_t a = 0; a < ne; ++a) u[a] = rhs[a];
    u[ne] = std::log(moles);
    u[ne + 1] = std::log(temperature);
  }

  // From an unburnt mixture Newton's method on the whole system meets a
  // near singular matrix. At the guess's temperature and a fixed N the
  // element balance is the minimum of the convex
  //   psi(lambda) = sum_k n_k(lambda) - sum_j lambda_j b_j,
  // reached from anywhere by Newton's method with a line search on psi;
  // N follows as sum n_k, a few times over, before the coupled iteration.
  auto potentials_at_fixed_temperature = [&] {
    thermo(temperature);
    std::vector<double> hess(ne * ne), grad(ne), trial(ne);
    auto psi = [&](const double* lambda, bool fill) {
      double value = 0;
      if (fill) std::fill(hess.begin(), hess.end(), 0.0), std::fill(grad.begin(), grad.end(), 0.0);
      for (std::size_t i = 0; i < ks; ++i) {
        double e = -g[i] - log_p + u[ne];
        for (std::size_t a = 0; a < ne; ++a) e += lambda[a] * atoms[i * ne + a];
        const double ni = std::exp(e);
        value += ni;
        if (!fill) continue;
        for (std::size_t a = 0; a < ne; ++a) {
          grad[a] += atoms[i * ne + a] * ni;
          for (std::size_t c = 0; c < ne; ++c) hess[a * ne + c] += atoms[i * ne + a] * atoms[i * ne + c] * ni;
        }
      }
      for (std::size_t a = 0; a < ne; ++a) {
        value -= lambda[a] * b_all[elements[a]];
        if (fill) grad[a] -= b_all[elements[a]];
      }
      return value;
    };
    for (int outer = 0; outer < 30; ++outer) {
      for (int inner = 0; inner < 100; ++inner) {
        const double value = psi(u.data(), true);
        std::vector<double> step(grad);
        for (double& v : step) v = -v;
        if (!solve_small(hess, step, ne)) return;
        double slope = 0;
        for (std::size_t a = 0; a < ne; ++a) slope += grad[a] * step[a];
        if (-slope < 1e-20 * (1 + std::abs(value))) break;
        double alpha = 1;
        for (int halving = 0; halving < 60; ++halving, alpha /= 2) {
          for (std::size_t a = 0; a < ne; ++a) trial[a] = u[a] + alpha * step[a];
          const double v = psi(trial.data(), false);
          if (std::isfinite(v) && v <= value + 1e-4 * alpha * slope) break;
        }
        for (std::size_t a = 0; a < ne; ++a) u[a] = trial[a];
      }
      double total = 0;
      for (std::size_t i = 0; i < ks; ++i) {
        double e = -g[i] - log_p + u[ne];
        for (std::size_t a = 0; a < ne; ++a) e += u[a] * atoms[i * ne + a];
        total += std::exp(e);
      }
      const double change = std::log(total) - u[ne];
      u[ne] = std::log(total);
      if (std::abs(change) < 1e-3) break;
    }
  };

  Equilibrium out;
  std::vector<double> jac(size * size), f(size);
  potentials_at_fixed_temperature();
  for (int iteration = 1; iteration <= 100; ++iteration) {
    temperature = std::exp(u[ne + 1]);
    thermo(temperature);
    const double total = std::exp(u[ne]);
    for (std::size_t i = 0; i < ks; ++i) {
      double e = -g[i] - log_p + u[ne];
      for (std::size_t a = 0; a < ne; ++a) e += u[a] * atoms[i * ne + a];
      n[i] = std::exp(std::min(e, 300.0));
    }
    // Residuals: element totals, sum n = N, enthalpy / (R T); and their
    // derivatives, with d ln n_i / d lambda_a = a_ia, / d ln N = 1,
    // / d ln T = h_i/(RT).
    std::fill(jac.begin(), jac.end(), 0.0);
    std::fill(f.begin(), f.end(), 0.0);
    const double h_rt_target = h_target / (gas_constant * temperature);
    for (std::size_t a = 0; a < ne; ++a) f[a] = -b_all[elements[a]];
    f[ne] = -total;
    f[ne + 1] = -h_rt_target;
    jac[ne * size + ne] = -total;
    jac[(ne + 1) * size + ne + 1] = h_rt_target;
    for (std::size_t i = 0; i < ks; ++i) {
      const double ni = n[i];
      // d(n_i h_i/RT)/d ln T = n_i (h_i^2 + cp_i - h_i) in units of R T.
      const double dh = ni * (h[i] * h[i] + cp[i] - h[i]);
      for (std::size_t a = 0; a < ne; ++a) {
        const double ai = atoms[i * ne + a];
        if (ai == 0) continue;
        f[a] += ai * ni;
        for (std::size_t c = 0; c < ne; ++c) jac[a * size + c] += ai * atoms[i * ne + c] * ni;
        jac[a * size + ne] += ai * ni;
        jac[a * size + ne + 1] += ai * ni * h[i];
        jac[ne * size + a] += ai * ni;
        jac[(ne + 1) * size + a] += ai * ni * h[i];
      }
      f[ne] += ni;
      f[ne + 1] += ni * h[i];
      jac[ne * size + ne] += ni;
      jac[ne * size + ne + 1] += ni * h[i];
      jac[(ne + 1) * size + ne] += ni * h[i];
      jac[(ne + 1) * size + ne + 1] += dh;
    }
    std::vector<double> step(f);
    for (double& s : step) s = -s;
    if (!solve_small(jac, step, size)) break;
    // Damped: no potential moves by more than 2, ln T by more than 0.2.
    double scale = 1;
    for (std::size_t a = 0; a <= ne; ++a) scale = std::min(scale, 2 / std::max(std::abs(step[a]), 1e-300));
    scale = std::min(scale, 0.2 / std::max(std::abs(step[ne + 1]), 1e-300));
    double largest = 0;
    for (std::size_t a = 0; a < size; ++a) u[a] += scale * step[a], largest = std::max(largest, std::abs(scale * step[a]));
    out.iterations = iteration;
    if (scale == 1 && largest < 1e-13) {
      out.converged = true;
      break;
    }
  }
  temperature = std::exp(u[ne + 1]);
  thermo(temperature);
  out.temperature = temperature;
  out.mole_fractions.assign(ns, 0.0);
  double sum = 0;
  for (std::size_t i = 0; i < ks; ++i) {
    double e = -g[i] - log_p;
    for (std::size_t a = 0; a < ne; ++a) e += u[a] * atoms[i * ne + a];
    out.mole_fractions[species[i]] = std::exp(e);
    sum += out.mole_fractions[species[i]];
  }
  for (double& x : out.mole_fractions) x /= sum;
  out.mass_fractions = mass_fractions(m, out.mole_fractions);
  return out;
}

double max_mole_fraction_difference(std::span<const double> a, std::span<const double> b) {
  double d = 0;
  for (std::size_t k = 0; k < a.size(); ++k) d = std::max(d, std::abs(a[k] - b[k]));
  return d;
}

}  // namespace combustion::reactor
