#include "bench/peer_boost.hpp"

#include <boost/numeric/odeint.hpp>
#include <array>
#include <utility>

namespace bench {
namespace {

namespace odeint = boost::numeric::odeint;
using Vector = boost::numeric::ublas::vector<double>;
using Matrix = boost::numeric::ublas::matrix<double>;

struct System {
  const DoubleModel* model;
  Counts* counts;
  void operator()(const Vector& y, Vector& dydx, double /*t*/) const {
    ++counts->rhs;
    model->f(&y[0], &dydx[0]);
  }
};

struct Jacobian {
  const DoubleModel* model;
  Counts* counts;
  void operator()(const Vector& y, Matrix& jac, const double& /*t*/, Vector& dfdt) const {
    ++counts->jac;
    double j[ode::NMAX * ode::NMAX];
    model->jac(&y[0], j);
    const int n = model->n;
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r) jac(r, c) = j[r + c * n];
    for (int r = 0; r < n; ++r) dfdt[r] = 0.0;
  }
};

struct Observer {
  Trajectory* out;
  int n;
  int k = -1;  // the start point comes first
  void operator()(const Vector& y, double /*t*/) {
    if (k >= 0)
      for (int i = 0; i < n; ++i) out->y[k][i] = y[i];
    ++k;
  }
};

}  // namespace

void boost_rosenbrock(const DoubleModel& model, const problems::Setup& setup,
                      const BoostConfig& config, Trajectory& out, Counts& counts) {
  counts = {};
  Vector y(model.n);
  for (int i = 0; i < model.n; ++i) y[i] = setup.y0[i];
  double times[problems::MAX_POINTS + 1];
  times[0] = 0.0;
  for (int k = 0; k < setup.npoints; ++k) times[k + 1] = setup.points[k];
  auto system = std::make_pair(System{&model, &counts}, Jacobian{&model, &counts});
  Observer observer{&out, model.n};
  const double dt = setup.step_first;
  std::size_t steps;
  if (config.dense_output)
    steps = odeint::integrate_times(
        odeint::make_dense_output<odeint::rosenbrock4<double>>(config.atol, config.rtol), system,
        y, times, times + setup.npoints + 1, dt, std::ref(observer));
  else
    steps = odeint::integrate_times(
        odeint::make_controlled<odeint::rosenbrock4<double>>(config.atol, config.rtol), system, y,
        times, times + setup.npoints + 1, dt, std::ref(observer));
  // Every attempt evaluates the Jacobian and factorises once.
  counts.steps = static_cast<long>(steps);
  counts.lu = counts.jac;
  counts.rejected = counts.lu - counts.steps;
}

namespace {

using Small = std::array<double, 2>;

struct SmallSystem {
  const DoubleModel* model;
  Counts* counts;
  void operator()(const Small& y, Small& dydx, double /*t*/) const {
    ++counts->rhs;
    model->f(y.data(), dydx.data());
  }
};

struct SmallObserver {
  Trajectory* out;
  int k = -1;
  void operator()(const Small& y, double /*t*/) {
    if (k >= 0)
      for (int i = 0; i < 2; ++i) out->y[k][i] = y[i];
    ++k;
  }
};

}  // namespace

void boost_cash_karp(const DoubleModel& model, const problems::Setup& setup, double rtol,
                     double atol, Trajectory& out, Counts& counts) {
  counts = {};
  Small y{setup.y0[0], setup.y0[1]};
  double times[problems::MAX_POINTS + 1];
  times[0] = 0.0;
  for (int k = 0; k < setup.npoints; ++k) times[k + 1] = setup.points[k];
  SmallObserver observer{&out};
  const std::size_t steps = odeint::integrate_times(
      odeint::make_controlled<odeint::runge_kutta_cash_karp54<Small>>(atol, rtol),
      SmallSystem{&model, &counts}, y, times, times + setup.npoints + 1,
      static_cast<double>(setup.step_first), std::ref(observer));
  // Each trial evaluates six derivatives, the first at its start point.
  counts.steps = static_cast<long>(steps);
  counts.rejected = counts.rhs / 6 - counts.steps;
}

}  // namespace bench
