#include "double_reference.hpp"

#ifdef HAVE_BOOST_ODEINT

#include <boost/numeric/odeint.hpp>

namespace reference {
namespace {

namespace odeint = boost::numeric::odeint;
using vector_t = boost::numeric::ublas::vector<double>;
using matrix_t = boost::numeric::ublas::matrix<double>;

template <typename System, typename Jacobian>
void integrate_to(System system, Jacobian jacobian, vector_t& y, double t_end, double h0) {
  // Absolute tolerance below the smallest value of interest (y2 of
  // Robertson's problem falls to about 1e-13).
  auto stepper = odeint::make_controlled<odeint::rosenbrock4<double>>(1e-24, 1e-10);
  odeint::integrate_adaptive(stepper, std::make_pair(system, jacobian), y, 0.0, t_end, h0);
}

}  // namespace

std::array<double, 3> robertson(double t) {
  auto system = [](const vector_t& y, vector_t& dydt, double) {
    dydt(0) = -0.04 * y(0) + 1e4 * y(1) * y(2);
    dydt(1) = 0.04 * y(0) - 1e4 * y(1) * y(2) - 3e7 * y(1) * y(1);
    dydt(2) = 3e7 * y(1) * y(1);
  };
  auto jacobian = [](const vector_t& y, matrix_t& j, double, vector_t& dfdt) {
    j(0, 0) = -0.04;
    j(0, 1) = 1e4 * y(2);
    j(0, 2) = 1e4 * y(1);
    j(1, 0) = 0.04;
    j(1, 1) = -1e4 * y(2) - 6e7 * y(1);
    j(1, 2) = -1e4 * y(1);
    j(2, 0) = 0.0;
    j(2, 1) = 6e7 * y(1);
    j(2, 2) = 0.0;
    dfdt(0) = dfdt(1) = dfdt(2) = 0.0;
  };
  vector_t y(3);
  y(0) = 1.0;
  y(1) = y(2) = 0.0;
  integrate_to(system, jacobian, y, t, 1e-8);
  return {y(0), y(1), y(2)};
}

std::vector<double> ring(double t) {
  // Only mildly stiff (rates up to 2000): an explicit Dormand-Prince run is
  // held to small steps by stability but stays accurate and quick.
  constexpr int n = 50;
  auto rate = [](int i) { return i % 2 == 1 ? 1000.0 : 1.0; };  // 1-based
  auto system = [rate](const std::vector<double>& y, std::vector<double>& dydt, double) {
    for (int i = 1; i <= n; ++i) {
      const int from = i > 1 ? i - 1 : n;
      dydt[i - 1] = rate(from) * y[from - 1] - rate(i) * y[i - 1];
    }
  };
  std::vector<double> y(n);
  for (int i = 1; i <= n; ++i) y[i - 1] = i / 1275.0;
  auto stepper = odeint::make_controlled<odeint::runge_kutta_dopri5<std::vector<double>>>(1e-16, 1e-11);
  odeint::integrate_adaptive(stepper, system, y, 0.0, t, 1e-6);
  return y;
}

}  // namespace reference

#else

namespace reference {
std::array<double, 3> robertson(double) { return {}; }
std::vector<double> ring(double) { return {}; }
}  // namespace reference

#endif
