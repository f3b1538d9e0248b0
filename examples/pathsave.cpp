// Recording intermediate points: odeint stores the state at the start of
// every step that lies more than savestep past the last recorded point, up
// to maxsave - 1 of them, and then the end point. Here the harmonic
// oscillator y1' = y2, y2' = -y1 from (1, 0) to x = 10 with rkqs, asking for
// at most 25 points at least 0.5 apart; each recorded point is printed beside
// the closed form (cos x, -sin x).
#include <cmath>
#include <cstdio>

#include "ode/cash_karp.hpp"
#include "ode/odeint.hpp"

namespace {

void oscillator(const float&, const float* y, float* deriv) {
  deriv[0] = y[1];
  deriv[1] = -y[0];
}

}  // namespace

int main() {
  ode::PathSave& ps = ode::pathsave;
  ps.maxsave = 25;
  ps.savestep = 0.5f;
  float y[2] = {1.0f, 0.0f};
  int nok = 0, nbad = 0;
  ode::odeint(y, 2, 0.0f, 10.0f, 1e-6f, 0.01f, 0.0f, nok, nbad, oscillator, ode::rkqs);

  std::printf("steps %d, points recorded %d (maxsave %d, savestep %g)\n", nok + nbad, ps.nsaved,
              ps.maxsave, double(ps.savestep));
  std::printf("%3s %12s %15s %15s %15s %15s\n", "k", "x", "y1", "y2", "cos x", "-sin x");
  for (int k = 1; k <= ps.nsaved; ++k) {
    const float x = ps.xsave[k - 1];
    const float* yk = &ps.ysave[(k - 1) * ode::NMAX];
    std::printf("%3d %12.7f %15.8e %15.8e %15.8e %15.8e\n", k, x, yk[0], yk[1],
                std::cos(double(x)), -std::sin(double(x)));
  }
}
