#include "bench/problem_set.hpp"

#include <cmath>

#include "bench/peer_boost.hpp"
#include "problems/chain.hpp"
#include "problems/robertson.hpp"
#include "sim/model.hpp"

namespace bench {
namespace {

int chain_n = 0;

void kinetics_f(const double* y, double* d) {
  const double k1 = rateconst.k1, k2 = rateconst.k2, k3 = rateconst.k3;
  d[0] = -k1 * y[0] + k2 * y[1];
  d[1] = (k1 * y[0] - k2 * y[1]) - k3 * y[1];
  d[2] = k3 * y[1];
}
void kinetics_jac(const double*, double* j) {
  const double k1 = rateconst.k1, k2 = rateconst.k2, k3 = rateconst.k3;
  const double m[9] = {-k1, k1, 0.0, k2, -(k2 + k3), k3, 0.0, 0.0, 0.0};
  for (int i = 0; i < 9; ++i) j[i] = m[i];
}

void robertson_f(const double* y, double* d) {
  const double k1 = problems::ROBERTSON_K1, k2 = problems::ROBERTSON_K2,
               k3 = problems::ROBERTSON_K3;
  d[0] = -k1 * y[0] + k3 * y[1] * y[2];
  d[1] = (k1 * y[0] - k3 * y[1] * y[2]) - k2 * y[1] * y[1];
  d[2] = k2 * y[1] * y[1];
}
void robertson_jac(const double* y, double* j) {
  const double k1 = problems::ROBERTSON_K1, k2 = problems::ROBERTSON_K2,
               k3 = problems::ROBERTSON_K3;
  const double m[9] = {-k1, k1, 0.0,
                       k3 * y[2], -k3 * y[2] - 2.0 * k2 * y[1], 2.0 * k2 * y[1],
                       k3 * y[1], -k3 * y[1], 0.0};
  for (int i = 0; i < 9; ++i) j[i] = m[i];
}

void chain_f(const double* y, double* d) {
  const float* k = problems::chain.rate;
  const int n = chain_n;
  d[0] = -static_cast<double>(k[0]) * y[0];
  for (int i = 1; i < n - 1; ++i) d[i] = static_cast<double>(k[i - 1]) * y[i - 1] - k[i] * y[i];
  d[n - 1] = static_cast<double>(k[n - 2]) * y[n - 2];
}
void chain_jac(const double*, double* j) {
  const int n = chain_n;
  for (int i = 0; i < n * n; ++i) j[i] = 0.0;
  for (int c = 0; c < n - 1; ++c) {
    j[c + c * n] = -static_cast<double>(problems::chain.rate[c]);
    j[(c + 1) + c * n] = problems::chain.rate[c];
  }
}

void oscillator_f(const double* y, double* d) {
  d[0] = y[1];
  d[1] = -y[0];
}

// A <=> B -> C from (1, 0, 0) in closed form: two exponentials with the
// eigenvalues of [[-k1, k2], [k1, -(k2+k3)]], the small one from the product
// so that it is not lost to cancellation.
void kinetics_closed_form(const problems::Setup& setup, Trajectory& ref) {
  const double k1 = rateconst.k1, k2 = rateconst.k2, k3 = rateconst.k3;
  const double tr = -(k1 + k2 + k3), det = k1 * k3;
  const double l1 = 0.5 * (tr - std::sqrt(tr * tr - 4.0 * det));
  const double l2 = det / l1;
  const double a1 = -(k1 + l2) / (l1 - l2), a2 = (k1 + l1) / (l1 - l2);
  for (int k = 0; k < setup.npoints; ++k) {
    const double t = setup.points[k];
    const double e1 = std::exp(l1 * t), e2 = std::exp(l2 * t);
    const double a = a1 * e1 + a2 * e2;
    const double b = (a1 * (k1 + l1) * e1 + a2 * (k1 + l2) * e2) / k2;
    ref.y[k][0] = a;
    ref.y[k][1] = b;
    ref.y[k][2] = (1.0 - a) - b;
  }
}

}  // namespace

const char* name_of(ProblemId id) {
  switch (id) {
    case ProblemId::kinetics: return "kinetics (the run)";
    case ProblemId::robertson: return "Robertson";
    case ProblemId::chain10: return "chain n=10";
    case ProblemId::chain20: return "chain n=20";
    case ProblemId::chain50: return "chain n=50";
    case ProblemId::oscillator: return "oscillator (non-stiff)";
  }
  return "?";
}

problems::Setup setup_of(ProblemId id) {
  switch (id) {
    case ProblemId::kinetics: return problems::kinetics_setup();
    case ProblemId::robertson: return problems::robertson_setup();
    case ProblemId::chain10: chain_n = 10; return problems::chain_run_setup(10, false);
    case ProblemId::chain20: chain_n = 20; return problems::chain_run_setup(20, false);
    case ProblemId::chain50: chain_n = 50; return problems::chain_run_setup(50, false);
    case ProblemId::oscillator: return problems::oscillator_setup();
  }
  return {};
}

DoubleModel double_model(ProblemId id) {
  switch (id) {
    case ProblemId::kinetics: return {3, kinetics_f, kinetics_jac};
    case ProblemId::robertson: return {3, robertson_f, robertson_jac};
    case ProblemId::oscillator: return {2, oscillator_f, nullptr};
    default: return {chain_n, chain_f, chain_jac};
  }
}

void reference(ProblemId id, const problems::Setup& setup, Trajectory& ref) {
  if (id == ProblemId::kinetics) {
    kinetics_closed_form(setup, ref);
    return;
  }
  if (id == ProblemId::oscillator) {
    for (int k = 0; k < setup.npoints; ++k) {
      ref.y[k][0] = std::cos(static_cast<double>(setup.points[k]));
      ref.y[k][1] = -std::sin(static_cast<double>(setup.points[k]));
    }
    return;
  }
  Counts ignored;
  boost_rosenbrock(double_model(id), setup, {1e-12, 1e-22, false}, ref, ignored);
}

double error_of(const Trajectory& got, const Trajectory& ref, const problems::Setup& setup) {
  double worst = 0.0;
  for (int k = 0; k < setup.npoints; ++k)
    for (int i = 0; i < setup.n; ++i) {
      const double e = std::fabs(got.y[k][i] - ref.y[k][i]) / (std::fabs(ref.y[k][i]) + ERROR_FLOOR);
      if (!(e <= worst)) worst = e;  // a NaN is the worst error
    }
  return worst;
}

void to_trajectory(const problems::Solution& solution, Trajectory& out) {
  for (int k = 0; k < solution.npoints; ++k)
    for (int i = 0; i < solution.n; ++i) out.y[k][i] = solution.y[k][i];
}

}  // namespace bench
