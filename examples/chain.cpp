// A stiff chain of first-order reactions in NMAX = 50 species, the largest
// system the library takes: A1 -> A2 -> ... -> A50 -> A1, closed into a ring
// so that no species runs empty. The step out of an odd-numbered species is
// fast (rate 1000), out of an even-numbered one slow (rate 1):
//   yi' = k(i-1)*y(i-1) - ki*yi, with y0 meaning y50.
// From a ramp yi(0) = i/1275 (total 1) each fast species falls within a few
// thousandths to its quasi-steady level, a thousandth of its neighbour's,
// while the slow ones even out around the ring, towards 1/25.025 each (the
// slowest mode takes about 32 time units per factor e).
// (The error control is relative to each component, so a species that fell
// to zero would cost many small steps: the ring keeps every one supplied.)
// One line per output time with the step count, the total mass and a few
// species; then the whole state at the end.
#include <cstdio>

#include "ode/odeint.hpp"
#include "ode/rosenbrock.hpp"

namespace {

constexpr int N = ode::NMAX;
constexpr double FAST = 1000.0, SLOW = 1.0;

// Rate of the step out of species i (1-based).
double rate(int i) { return i % 2 == 1 ? FAST : SLOW; }

void chain(const float&, const float* y, float* deriv) {
  deriv[0] = static_cast<float>(rate(N) * y[N - 1] - rate(1) * y[0]);
  for (int i = 2; i <= N; ++i)
    deriv[i - 1] = static_cast<float>(rate(i - 1) * y[i - 2] - rate(i) * y[i - 1]);
}

void chain_jac(const float&, const float*, float* xpartial, float* jac, const int&,
               const int& ld) {
  for (int j = 0; j < N; ++j) {
    xpartial[j] = 0.0f;
    for (int i = 0; i < N; ++i) jac[i + j * ld] = 0.0f;
  }
  for (int i = 1; i <= N; ++i) {
    jac[(i - 1) + (i - 1) * ld] = static_cast<float>(-rate(i));
    const int from = i > 1 ? i - 1 : N;
    jac[(i - 1) + (from - 1) * ld] = static_cast<float>(rate(from));
  }
}

constexpr ode::StepFn chain_stiff = ode::rosenbrock<chain_jac>;

float total(const float* y) {
  double sum = 0.0;
  for (int i = 0; i < N; ++i) sum += y[i];
  return static_cast<float>(sum);
}

}  // namespace

int main() {
  float y[N];
  for (int i = 1; i <= N; ++i) y[i - 1] = static_cast<float>(i / 1275.0);
  float t = 0.0f;
  const float outputs[] = {0.001f, 0.01f, 0.1f, 1.0f, 3.0f, 10.0f, 30.0f};
  ode::pathsave.maxsave = 0;
  std::printf("%8s %6s %13s %13s %13s %13s %13s\n", "t", "steps", "total", "y1", "y2", "y49",
              "y50");
  for (const float t_out : outputs) {
    int nok = 0, nbad = 0;
    ode::odeint(y, N, t, t_out, 1e-6f, 1e-5f, 0.0f, nok, nbad, chain, chain_stiff);
    t = t_out;
    std::printf("%8.3f %6d %13.6e %13.6e %13.6e %13.6e %13.6e\n", t, nok + nbad, total(y), y[0],
                y[1], y[N - 2], y[N - 1]);
  }
  std::printf("state at t = %g\n", double(t));
  for (int i = 1; i <= N; ++i) std::printf("y%-3d %13.6e\n", i, y[i - 1]);
}
