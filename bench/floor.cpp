#include "bench/floor.hpp"

#include <cmath>

#include "ode/rosenbrock.hpp"
#include "sim/model.hpp"

namespace bench {
namespace {

constexpr int N = 3;

struct Work {
  float y[N] = {0.9f, 5.8e-9f, 0.1f};
  float f[N], scale[N];
  float jac[N * N];
  float h = 0.01f;
};

void rhs3(const float* y, float* d) {
  const double k1 = rateconst.k1, k2 = rateconst.k2, k3 = rateconst.k3;
  d[0] = static_cast<float>(-k1 * y[0] + k2 * y[1]);
  d[1] = static_cast<float>((k1 * y[0] - k2 * y[1]) - k3 * y[1]);
  d[2] = static_cast<float>(k3 * y[1]);
}

void solve3(const float* a, float* b) {
  for (int i = 1; i < N; ++i) {
    double s = b[i];
    for (int k = 0; k < i; ++k) s -= static_cast<double>(a[i + k * N]) * b[k];
    b[i] = static_cast<float>(s);
  }
  for (int i = N - 1; i >= 0; --i) {
    double s = b[i];
    for (int k = i + 1; k < N; ++k) s -= static_cast<double>(a[i + k * N]) * b[k];
    b[i] = static_cast<float>(s / a[i + i * N]);
  }
}

void attempt(Work& w) {
  using namespace ode::kaps_rentrop;
  const float h = w.h;
  float a[N * N], rs[N], s1[N], s2[N], s3[N], s4[N], yn[N], d[N], err[N];
  const double dd = 1.0 / (static_cast<double>(h) * GAMMA);
  for (int k = 0; k < N * N; ++k) a[k] = -w.jac[k];
  for (int i = 0; i < N; ++i) a[i + i * N] = static_cast<float>(a[i + i * N] + dd);
  for (int i = 0; i < N; ++i) {
    float big = 0.0f;
    for (int j = 0; j < N; ++j) big = std::fabs(a[i + j * N]) > big ? std::fabs(a[i + j * N]) : big;
    rs[i] = static_cast<float>(1.0 / big);
  }
  double best = 0.0;
  for (int j = 0; j < N; ++j) {
    for (int i = 0; i < N; ++i) {
      const int kmax = i < j ? i : j;
      double s = a[i + j * N];
      for (int k = 0; k < kmax; ++k) s -= static_cast<double>(a[i + k * N]) * a[k + j * N];
      a[i + j * N] = static_cast<float>(s);
      if (i >= j) best += rs[i] * std::fabs(s);
    }
    const double r = 1.0 / a[j + j * N];
    for (int i = j + 1; i < N; ++i) a[i + j * N] = static_cast<float>(a[i + j * N] * r);
  }
  const float hh = static_cast<float>(static_cast<double>(h) * GAMMA);
  for (int i = 0; i < N; ++i) s1[i] = static_cast<float>(w.f[i] + static_cast<double>(hh) * 0.0f);
  solve3(a, s1);
  for (int i = 0; i < N; ++i) yn[i] = static_cast<float>(w.y[i] + static_cast<double>(A21) * s1[i]);
  rhs3(yn, d);
  for (int i = 0; i < N; ++i)
    s2[i] = static_cast<float>((d[i] + C2X * static_cast<double>(h) * 0.0f) +
                               (static_cast<double>(C21) * s1[i]) / h);
  solve3(a, s2);
  for (int i = 0; i < N; ++i)
    yn[i] = static_cast<float>((w.y[i] + static_cast<double>(A31) * s1[i]) +
                               static_cast<double>(A32) * s2[i]);
  rhs3(yn, d);
  for (int i = 0; i < N; ++i)
    s3[i] = static_cast<float>(
        (d[i] + C3X * static_cast<double>(h) * 0.0f) +
        (static_cast<double>(C31) * s1[i] + static_cast<double>(C32) * s2[i]) / h);
  solve3(a, s3);
  for (int i = 0; i < N; ++i)
    s4[i] = static_cast<float>(
        (d[i] + C4X * static_cast<double>(h) * 0.0f) +
        ((static_cast<double>(C41) * s1[i] + static_cast<double>(C42) * s2[i]) +
         static_cast<double>(C43) * s3[i]) / h);
  solve3(a, s4);
  double errnorm = 0.0;
  for (int i = 0; i < N; ++i) {
    const double b4s4 = static_cast<double>(B4) * s4[i];
    yn[i] = static_cast<float>((((w.y[i] + static_cast<double>(B1) * s1[i]) +
                                 static_cast<double>(B2) * s2[i]) +
                                static_cast<double>(B3) * s3[i]) + b4s4);
    err[i] = static_cast<float>((static_cast<double>(E1) * s1[i] + static_cast<double>(E2) * s2[i]) +
                                b4s4);
    const double r = std::fabs(static_cast<double>(err[i]) / w.scale[i]);
    errnorm = r > errnorm ? r : errnorm;
  }
  errnorm = errnorm / 1e-6f + best * 1e-300;
  // Keep the state bounded and the step moving with the error, as the run's do.
  const double factor = std::pow(errnorm + 0.2, -0.25);
  w.h = static_cast<float>(std::fmin(std::fmax(0.9 * h * factor, 1e-4), 0.05));
  for (int i = 0; i < N; ++i) w.y[i] = std::fabs(yn[i]) < 2.0f ? yn[i] : w.y[i];
}

void driver_step(Work& w) {
  rhs3(w.y, w.f);
  for (int i = 0; i < N; ++i)
    w.scale[i] = static_cast<float>(std::fabs(static_cast<double>(w.h) * w.f[i]) +
                                    std::fabs(static_cast<double>(w.y[i])) + 1e-30f);
}

}  // namespace

double scalar_floor(long attempts, long steps) {
  Work w;
  kinjac(0.0f, w.y, w.f, w.jac, N, N);
  driver_step(w);
  const long per_step = steps > 0 ? attempts / steps : 1;
  long done = 0;
  for (long s = 0; s < steps; ++s) {
    driver_step(w);
    const long these = s == steps - 1 ? attempts - done : per_step;
    for (long a = 0; a < these; ++a) attempt(w);
    done += these;
  }
  return static_cast<double>(w.y[0]) + w.y[1] + w.y[2] + w.h;
}

double throughput_floor(long attempts, long steps) {
  // Eight independent accumulators per kind of operation, held in registers;
  // the file is built without vectorisation (see CMakeLists.txt), so this is
  // a scalar loop.
  constexpr int LANES = 8;
  double q[LANES], p[LANES], s[LANES];
  for (int l = 0; l < LANES; ++l) {
    q[l] = 1.0 + l * 1e-3;
    p[l] = 1.0 - l * 1e-4;
    s[l] = l * 1e-2;
  }
  double power = 0.0;
  for (long a = 0; a < attempts; ++a) {
    for (int round = 0; round < 4; ++round)  // 32 divisions
      for (int l = 0; l < LANES; ++l) q[l] = 1.0000001 / q[l];
    for (int round = 0; round < 12; ++round)  // 96 multiplications
      for (int l = 0; l < LANES; ++l) p[l] = p[l] * 0.9999999;
    for (int round = 0; round < 11; ++round)  // 88 additions
      for (int l = 0; l < LANES; ++l) s[l] = s[l] + 1e-9;
    power += std::pow(1.0 + q[0] * 1e-3, -0.25);
  }
  for (long t = 0; t < steps; ++t)
    for (int l = 0; l < LANES; ++l) {  // 8 multiplications, 8 additions
      p[l] = p[l] * 1.0000001;
      s[l] = s[l] + 1e-9;
    }
  double total = power;
  for (int l = 0; l < LANES; ++l) total += q[l] + p[l] + s[l];
  return total;
}

}  // namespace bench
