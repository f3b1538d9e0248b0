/*
 * Supplies four small ODE systems with their starting data, and analytic Jacobians for three of
 * them. A caller picks a Problem, runs its setup, then evaluates rhs through the stored pointer;
 * the Jacobian routines stand apart and are not reachable from the struct. Each Jacobian
 * differentiates the rhs of the same name by hand, so a changed term or constant has to be changed
 * in both. Three systems hold their constants at compile time, while kinetics writes its own into
 * shared state.
 */
#include "tools/step_trace/trace_problems.hpp"

#include "sim/model.hpp"

// Every constant is a float, every formula runs in double from the stored
// floats in the order written and is rounded once when stored, as in the
// library: the trace then depends on nothing the compiler may choose.

namespace trace {
namespace {

using D = double;

// A float constant widened for a formula: the constant is the float nearest
// its decimal, as every stored real.
constexpr double F(float v) { return v; }

// Element (i,j), 1-based, of a column-major matrix with leading dimension ld.
float& at(float* jac, int ld, int i, int j) { return jac[(i - 1) + (j - 1) * ld]; }

// The Jacobian routines store only entries that can be nonzero, so leftovers from an earlier call
// must be wiped first. Only the leading n by n block is touched, not rows n+1 to ld. xpartial
// stays zero because no rhs here uses x.
void clear(float* xpartial, float* jac, int n, int ld) {
  for (int j = 1; j <= n; ++j) {
    xpartial[j - 1] = 0.0f;
    for (int i = 1; i <= n; ++i) at(jac, ld, i, j) = 0.0f;
  }
}

// Overwrites rateconst, which lives outside this namespace, so the values stay in force after the
// run.
void kinetics_setup() { rateconst = {0.2f, 5.7e6f, 2.8e7f}; }

// Robertson's rate constants.
constexpr float R1 = 0.04f;
constexpr float R2 = 1.0e4f;
constexpr float R3 = 3.0e7f;

// f must not overlap y: f[0] is stored before y[0] is read again for f[1]. From the start {1, 0,
// 0} this gives about {-0.04, 0.04, 0}.
void robertson_rhs(const float&, const float* y, float* f) {
  f[0] = static_cast<float>(-D{R1} * y[0] + (D{R2} * y[1]) * y[2]);
  f[1] = static_cast<float>((D{R1} * y[0] - (D{R2} * y[1]) * y[2]) - (D{R3} * y[1]) * y[1]);
  f[2] = static_cast<float>((D{R3} * y[1]) * y[1]);
}

// The HIRES constants.
constexpr float H_K = 280.0f;  // the one nonlinear rate, y6*y8

void hires_rhs(const float&, const float* y, float* f) {
  f[0] = static_cast<float>(((-F(1.71f) * D{y[0]} + F(0.43f) * D{y[1]}) + F(8.32f) * D{y[2]}) + F(0.0007f));
  f[1] = static_cast<float>(F(1.71f) * D{y[0]} - F(8.75f) * D{y[1]});
  f[2] = static_cast<float>((-F(10.03f) * D{y[2]} + F(0.43f) * D{y[3]}) + F(0.035f) * D{y[4]});
  f[3] = static_cast<float>((F(8.32f) * D{y[1]} + F(1.71f) * D{y[2]}) - F(1.12f) * D{y[3]});
  f[4] = static_cast<float>((-F(1.745f) * D{y[4]} + F(0.43f) * D{y[5]}) + F(0.43f) * D{y[6]});
  f[5] = static_cast<float>(
      ((((-(D{H_K} * y[5]) * y[7] + F(0.69f) * D{y[3]}) + F(1.71f) * D{y[4]}) - F(0.43f) * D{y[5]}) +
       F(0.69f) * D{y[6]}));
  f[6] = static_cast<float>((D{H_K} * y[5]) * y[7] - F(1.81f) * D{y[6]});
  // Repeats the f[6] expression negated, so the two derivatives cancel exactly, even after
  // rounding to float.
  f[7] = static_cast<float>(-((D{H_K} * y[5]) * y[7] - F(1.81f) * D{y[6]}));
}

// The Lorenz parameters.
constexpr float SIGMA = 10.0f;
constexpr float RHO = 28.0f;
constexpr float BETA = static_cast<float>(8.0 / 3.0);

void lorenz_rhs(const float&, const float* y, float* f) {
  f[0] = static_cast<float>(D{SIGMA} * (D{y[1]} - y[0]));
  // At the start {1, 1, 1} this is 1 * (28 - 1) - 1 = 26.
  f[1] = static_cast<float>(D{y[0]} * (D{RHO} - y[2]) - y[1]);
  f[2] = static_cast<float>(D{y[0]} * y[1] - D{BETA} * y[2]);
}

void no_setup() {}

}  // namespace

void robertson_jac(const float&, const float* y, float* xpartial, float* jac, const int& n,
                   const int& ld) {
  clear(xpartial, jac, n, ld);
  at(jac, ld, 1, 1) = -R1;
  at(jac, ld, 1, 2) = static_cast<float>(D{R2} * y[2]);
  at(jac, ld, 1, 3) = static_cast<float>(D{R2} * y[1]);
  at(jac, ld, 2, 1) = R1;
  // The square of y[1] in f[1] gives the factor 2: with y[1] = 1e-5 and y[2] = 0 the entry is
  // about -600.
  at(jac, ld, 2, 2) = static_cast<float>(-(D{R2} * y[2]) - (2.0 * R3) * y[1]);
  at(jac, ld, 2, 3) = static_cast<float>(-(D{R2} * y[1]));
  at(jac, ld, 3, 2) = static_cast<float>((2.0 * R3) * y[1]);
}

void hires_jac(const float&, const float* y, float* xpartial, float* jac, const int& n,
               const int& ld) {
  clear(xpartial, jac, n, ld);
  // Takes the value in double and rounds it once on storing. Entry (6,6) at the start is -0.43 -
  // 280 * 0.0057, about -2.026.
  auto set = [&](int i, int j, double v) { at(jac, ld, i, j) = static_cast<float>(v); };
  set(1, 1, -F(1.71f)), set(1, 2, F(0.43f)), set(1, 3, F(8.32f));
  set(2, 1, F(1.71f)), set(2, 2, -F(8.75f));
  set(3, 3, -F(10.03f)), set(3, 4, F(0.43f)), set(3, 5, F(0.035f));
  set(4, 2, F(8.32f)), set(4, 3, F(1.71f)), set(4, 4, -F(1.12f));
  set(5, 5, -F(1.745f)), set(5, 6, F(0.43f)), set(5, 7, F(0.43f));
  set(6, 4, F(0.69f)), set(6, 5, F(1.71f)), set(6, 6, -F(0.43f) - D{H_K} * y[7]), set(6, 7, F(0.69f));
  set(6, 8, -(D{H_K} * y[5]));
  set(7, 6, D{H_K} * y[7]), set(7, 7, -F(1.81f)), set(7, 8, D{H_K} * y[5]);
  set(8, 6, -(D{H_K} * y[7])), set(8, 7, F(1.81f)), set(8, 8, -(D{H_K} * y[5]));
}

void lorenz_jac(const float&, const float* y, float* xpartial, float* jac, const int& n,
                const int& ld) {
  clear(xpartial, jac, n, ld);
  at(jac, ld, 1, 1) = -SIGMA;
  at(jac, ld, 1, 2) = SIGMA;
  at(jac, ld, 2, 1) = static_cast<float>(D{RHO} - y[2]);
  at(jac, ld, 2, 2) = -1.0f;
  // Entry (1,3) is left at the zero from clear, since f[0] does not depend on y[2].
  at(jac, ld, 2, 3) = -y[0];
  at(jac, ld, 3, 1) = y[1];
  at(jac, ld, 3, 2) = y[0];
  at(jac, ld, 3, 3) = -BETA;
}

// Initialisers follow the field order of Problem; unlisted y0 elements become zero.
const Problem kinetics{"kinetics", kinrates, kinetics_setup, 3, 0.0f, {1.0f, 0.0f, 0.0f},
                       0.001f, 1.0e-6f};
const Problem robertson{"robertson", robertson_rhs, no_setup, 3, 0.0f, {1.0f, 0.0f, 0.0f},
                        1.0e-6f, 1.0e-4f};
const Problem hires{"hires", hires_rhs, no_setup, 8, 0.0f,
                    {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0057f}, 1.0e-3f, 1.0e-4f};
const Problem lorenz{"lorenz", lorenz_rhs, no_setup, 3, 0.0f, {1.0f, 1.0f, 1.0f}, 1.0e-3f,
                     1.0e-5f};

}  // namespace trace
