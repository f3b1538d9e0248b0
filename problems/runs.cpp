#include "problems/runs.hpp"

#include <cmath>

#include "ode/odeint.hpp"
#include "ode/odeint_carry.hpp"
#include "problems/chain.hpp"
#include "problems/robertson.hpp"
#include "sim/model.hpp"

namespace problems {
namespace {

void run(const Driver& driver, float* y, int n, const float* points, int npoints,
         float step_first, ode::RhsFn rhs, ode::StepFn stepper, Solution& out) {
  float atol[ode::NMAX];
  for (int i = 0; i < n; ++i) atol[i] = driver.atol;
  out.n = n;
  out.npoints = npoints;
  out.nstepok = 0;
  out.nstepbad = 0;
  ode::pathsave.maxsave = 0;
  float x = 0.0f;
  float step = step_first;
  for (int k = 0; k < npoints; ++k) {
    const float x_from = x;
    x = points[k];
    int ok = 0, bad = 0;
    if (driver.carry)
      ode::odeint_carry(y, n, x_from, x, driver.rtol, atol, step, 0.0f, ok, bad, rhs, stepper);
    else
      ode::odeint(y, n, x_from, x, driver.rtol, step_first, 0.0f, ok, bad, rhs, stepper);
    out.x[k] = x;
    for (int i = 0; i < n; ++i) out.y[k][i] = y[i];
    out.nstepok += ok;
    out.nstepbad += bad;
  }
}

}  // namespace

void kinetics_points(float* x, int& npoints) {
  // As the program advances its time: 0.1 added in double, rounded, until
  // 4.99 is reached.
  float t = 0.0f;
  npoints = 0;
  do {
    t = static_cast<float>(static_cast<double>(t) + 0.1f);
    x[npoints++] = t;
  } while (!(t >= 4.99f));
}

void robertson_points(float* x, int& npoints) {
  npoints = 10;
  for (int k = 0; k < npoints; ++k) x[k] = static_cast<float>(1e-4 * std::pow(10.0, k));
}

void chain_points(float* x, int& npoints) {
  npoints = 10;
  for (int k = 0; k < npoints; ++k) x[k] = static_cast<float>(k + 1);
}

void run_kinetics(const Driver& driver, Solution& out) {
  rateconst = {0.2f, 5.7e6f, 2.8e7f};
  float y[3] = {1.0f, 0.0f, 0.0f};
  float points[MAX_POINTS];
  int npoints = 0;
  kinetics_points(points, npoints);
  run(driver, y, 3, points, npoints, 0.001f, kinrates, stiff, out);
}

void run_robertson(const Driver& driver, Solution& out) {
  float y[3] = {1.0f, 0.0f, 0.0f};
  float points[MAX_POINTS];
  int npoints = 0;
  robertson_points(points, npoints);
  run(driver, y, ROBERTSON_N, points, npoints, 1e-6f, robertson_rhs, robertson_stiff, out);
}

void run_chain(const Driver& driver, int n, bool fast_first, Solution& out) {
  chain_setup(n, fast_first);
  float y[ode::NMAX] = {1.0f};
  float points[MAX_POINTS];
  int npoints = 0;
  chain_points(points, npoints);
  run(driver, y, n, points, npoints, 1e-3f, chain_rhs, chain_stiff, out);
}

}  // namespace problems
