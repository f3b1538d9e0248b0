#include "e5_long_double.hpp"

#include <boost/numeric/odeint.hpp>
#include <utility>

namespace solver_validation {
namespace {

namespace odeint = boost::numeric::odeint;
using Real = long double;
using Vector = boost::numeric::ublas::vector<Real>;
using Matrix = boost::numeric::ublas::matrix<Real>;

// E5's rates (problems/testset/e5.hpp) at long double.
const Real a = 7.89e-10L, b = 1.1e7L, c = 1.13e9L, d = 1.13e3L;

struct System {
  void operator()(const Vector& y, Vector& f, Real) const {
    const Real p1 = a * y[0], p2 = b * y[0] * y[2], p3 = c * y[1] * y[2], p4 = d * y[3];
    f[0] = -p1 - p2;
    f[1] = p1 - p3;
    f[3] = p2 - p4;
    f[2] = f[1] - f[3];
  }
};

struct Jacobian {
  void operator()(const Vector& y, Matrix& J, Real, Vector& dfdt) const {
    for (std::size_t i = 0; i < 4; ++i) {
      dfdt[i] = 0;
      for (std::size_t j = 0; j < 4; ++j) J(i, j) = 0;
    }
    J(0, 0) = -a - b * y[2];
    J(0, 2) = -b * y[0];
    J(1, 0) = a;
    J(1, 1) = -c * y[2];
    J(1, 2) = -c * y[1];
    J(3, 0) = b * y[2];
    J(3, 2) = b * y[0];
    J(3, 3) = -d;
    J(2, 0) = a - b * y[2];
    J(2, 1) = -c * y[2];
    J(2, 2) = -c * y[1] - b * y[0];
    J(2, 3) = d;
  }
};

}  // namespace

void e5_long_double(const double* times, std::size_t count, double rtol, double* states) {
  Vector y(4);
  y[0] = 1.76e-3L;
  y[1] = y[2] = y[3] = 0;
  auto stepper = odeint::make_controlled<odeint::rosenbrock4<Real>>(1e-14L * rtol, Real(rtol));
  auto system = std::make_pair(System{}, Jacobian{});
  Real t = 0, dt = 1e-12L;
  for (std::size_t k = 0; k < count; ++k) {
    const Real tk = times[k];
    while (t < tk) {
      if (t + dt > tk) dt = tk - t;
      stepper.try_step(system, y, t, dt);
    }
    for (std::size_t i = 0; i < 4; ++i) states[4 * k + i] = static_cast<double>(y[i]);
  }
}

}  // namespace solver_validation
