// One Rosenbrock attempt for any coefficient table (ode/solver/rosenbrock_table.hpp).
//
// Storage is Real (float or double); every element formula runs in double
// from the stored values and is rounded to Real once when stored. Each
// coefficient is first rounded to Real, so that at float the kernel uses
// the float nearest each fraction. Sums run from their first term to their
// last: stage states from y, stage right-hand sides as
// (f + gamma_t_i h df/dt) + (c_i1 k_1 + ... ) / h, solution from y, the
// error estimate from its first term. These groupings are the program's
// stepper's; keep them.
//
// The linear system is the caller's (Linear), already built as d I - J for
// d = iteration_shift(h, coeff<Real>(T.gamma)) and factorised: the caller
// decides when a Jacobian or a factorisation can be kept
// (ode/solver/matrix_setup.hpp). The kernel only calls solve(b), which
// overwrites b with the solution.
// rhs(t, y, f) is the model's derivative on plain pointers. C++17: the
// program's stepper is built on this header.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "ode/solver/iteration_shift.hpp"
#include "ode/solver/rosenbrock_table.hpp"

namespace ode::kernel {

template <class Real>
constexpr double coeff(double value) {
  return static_cast<double>(static_cast<Real>(value));
}

// f(integral_constant<0>), ..., f(integral_constant<N-1>): indices that are
// constants, so that every coefficient lookup is one.
template <class F, std::size_t... I>
constexpr void unroll_each(F& f, std::index_sequence<I...>) {
  (f(std::integral_constant<std::size_t, I>{}), ...);
}
template <std::size_t N, class F>
constexpr void unroll(F&& f) {
  unroll_each(f, std::make_index_sequence<N>{});
}

// Index of the first weight of row[0 .. count) that takes part in a sum, or
// count when none does.
template <std::size_t S>
constexpr std::size_t first_term(const double (&row)[S], std::size_t count, bool keeps_zero) {
  for (std::size_t j = 0; j < count; ++j)
    if (keeps_zero || row[j] != 0.0) return j;
  return count;
}

// Buffers of one attempt, each of n elements; k of stages * n.
template <class Real>
struct Attempt {
  const Real* y0;   // state at t0
  const Real* f0;   // f(t0, y0)
  const Real* ft;   // df/dt at (t0, y0)
  Real* ystage;     // stage states (may be ynew)
  Real* fstage;     // stage derivatives
  Real* k;          // stage vectors, stage i at k + i*n
  Real* ynew;       // solution
  Real* err;        // error estimate
};

// n is a std::size_t, or a std::integral_constant for a size fixed at
// compile time (the same operations on every element, its loops unrolled).
template <class Real, const auto& T, class Linear, class Rhs, class Size>
void rosenbrock_attempt(const Linear& linear, Rhs&& rhs, Real t0, Real h, Size n,
                        const Attempt<Real>& w) {
  constexpr std::size_t S = std::decay_t<decltype(T)>::stages;
  constexpr bool keep = T.keeps_zero_terms;
  const double hd = static_cast<double>(h);

  // Stage 1: the rounded gamma_t_1 h weighs df/dt.
  {
    const Real gh = static_cast<Real>(hd * coeff<Real>(T.gamma_t[0]));
    Real* k0 = w.k;
    for (std::size_t m = 0; m < n; ++m)
      k0[m] = static_cast<Real>(w.f0[m] + static_cast<double>(gh) * w.ft[m]);
    linear.solve(k0);
  }

  unroll<S - 1>([&](auto stage) {
    constexpr std::size_t i = stage + 1;
    if constexpr (!T.reuses_f[i]) {
      for (std::size_t m = 0; m < n; ++m) {
        double s = w.y0[m];
        unroll<i>([&](auto j) {
          if constexpr (keep || T.a[i][j] != 0.0) s = s + coeff<Real>(T.a[i][j]) * w.k[j * n + m];
        });
        w.ystage[m] = static_cast<Real>(s);
      }
      const Real ti = static_cast<Real>(t0 + coeff<Real>(T.alpha[i]) * hd);
      rhs(ti, static_cast<const Real*>(w.ystage), w.fstage);
    }
    constexpr std::size_t first = first_term(T.c[i], i, keep);
    const double gh = coeff<Real>(T.gamma_t[i]) * hd;
    Real* ki = w.k + i * n;
    for (std::size_t m = 0; m < n; ++m) {
      double s = w.fstage[m];
      if constexpr (keep || T.gamma_t[i] != 0.0) s = s + gh * w.ft[m];
      if constexpr (first < i) {
        double cs = coeff<Real>(T.c[i][first]) * w.k[first * n + m];
        unroll<i>([&](auto j) {
          if constexpr (j > first && (keep || T.c[i][j] != 0.0))
            cs = cs + coeff<Real>(T.c[i][j]) * w.k[j * n + m];
        });
        s = s + cs / hd;
      }
      ki[m] = static_cast<Real>(s);
    }
    linear.solve(ki);
  });

  // Solution from y; error estimate from its first term.
  constexpr std::size_t first_e = first_term(T.e, S, keep);
  for (std::size_t m = 0; m < n; ++m) {
    double s = w.y0[m];
    unroll<S>([&](auto j) {
      if constexpr (keep || T.b[j] != 0.0) s = s + coeff<Real>(T.b[j]) * w.k[j * n + m];
    });
    double e = 0.0;
    if constexpr (first_e < S) {
      e = coeff<Real>(T.e[first_e]) * w.k[first_e * n + m];
      unroll<S>([&](auto j) {
        if constexpr (j > first_e && (keep || T.e[j] != 0.0))
          e = e + coeff<Real>(T.e[j]) * w.k[j * n + m];
      });
    }
    w.ynew[m] = static_cast<Real>(s);
    w.err[m] = static_cast<Real>(e);
  }
}

// The continuous extension's vectors w_r = sum_j dense_r_j k_j, r = 0 .. D-1,
// into out (D*n).
template <class Real, const auto& T>
void rosenbrock_dense_terms(std::size_t n, const Real* k, Real* out) {
  using Table = std::decay_t<decltype(T)>;
  constexpr std::size_t S = Table::stages;
  unroll<Table::dense_terms>([&](auto r) {
    constexpr std::size_t first = first_term(T.dense[r], S, false);
    for (std::size_t m = 0; m < n; ++m) {
      double s = 0.0;
      if constexpr (first < S) {
        s = coeff<Real>(T.dense[r][first]) * k[first * n + m];
        unroll<S>([&](auto j) {
          if constexpr (j > first && T.dense[r][j] != 0.0)
            s = s + coeff<Real>(T.dense[r][j]) * k[j * n + m];
        });
      }
      out[r * n + m] = static_cast<Real>(s);
    }
  });
}

// y(t0 + theta h) of component m from y0, y1 and the dense vectors.
template <class Real, std::size_t D>
Real rosenbrock_dense_value(double theta, Real y0, Real y1, const Real* terms, std::size_t n,
                            std::size_t m) {
  double inner = terms[(D - 1) * n + m];
  for (std::size_t r = D - 1; r-- > 0;) inner = terms[r * n + m] + theta * inner;
  const double one_less = 1.0 - theta;
  return static_cast<Real>(one_less * y0 + theta * (y1 + one_less * inner));
}

}  // namespace ode::kernel
