// One step object of every method the solver offers, to hand the driver the
// one a Method names. The objects hold nothing but their method, so a set
// costs nothing to make and any of them may take over between steps.
#pragma once

#include "ode/solver.hpp"
#include "ode/solver/cash_karp_step.hpp"
#include "ode/solver/kaps_rentrop_table.hpp"
#include "ode/solver/rodas4_table.hpp"
#include "ode/solver/rodas5p_table.hpp"
#include "ode/solver/ros34pw2_table.hpp"
#include "ode/solver/rosenbrock_step.hpp"

namespace ode::detail {

template <class Real>
struct MethodSteps {
  RosenbrockStep<Real, rodas5p_table> rodas5p;
  RosenbrockStep<Real, rodas4_table> rodas4;
  RosenbrockStep<Real, kaps_rentrop_table> kaps_rentrop;
  RosenbrockStep<Real, ros34pw2_table> ros34pw2;
  CashKarpStep<Real> cash_karp;

  const Step<Real>& of(Method method) const {
    switch (method) {
      case Method::rodas4: return rodas4;
      case Method::kaps_rentrop: return kaps_rentrop;
      case Method::cash_karp: return cash_karp;
      case Method::ros34pw2: return ros34pw2;
      case Method::rodas5p:
      default: return rodas5p;
    }
  }
};

}  // namespace ode::detail
