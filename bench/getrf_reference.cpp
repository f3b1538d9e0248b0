#include "bench/getrf_reference.hpp"

#include <cmath>
#include <utility>

namespace bench {

void getrf_reference(double* a, int n, int* p) {
  for (int k = 0; k < n; ++k) {
    double* ck = a + k * n;
    int piv = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(ck[i]) > std::fabs(ck[piv])) piv = i;
    p[k] = piv;
    if (piv != k)
      for (int j = 0; j < n; ++j) std::swap(a[k + j * n], a[piv + j * n]);
    const double r = 1.0 / ck[k];
    for (int i = k + 1; i < n; ++i) ck[i] *= r;
    for (int j = k + 1; j < n; ++j) {
      double* cj = a + j * n;
      const double u = cj[k];
      if (u != 0.0)
        for (int i = k + 1; i < n; ++i) cj[i] -= ck[i] * u;
    }
  }
}

}  // namespace bench
