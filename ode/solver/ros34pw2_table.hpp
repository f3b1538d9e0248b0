// ROS34PW2 (Rang and Angermann): a W-method of four stages, order 3 with an
// embedded order-2 solution, stiffly accurate and L-stable. Its order
// conditions hold for any matrix in place of J, so the solver may keep a
// Jacobian over several steps and factors over several shifts
// (matrix_setup.hpp). Stage 4 sits at t + h and the solution is its state
// plus k4.
//
// The published coefficients are in the standard form (alpha_ij, gamma_ij,
// b_i, b^_i); here they are transformed as the kernel runs them (Gamma the
// lower triangle of gamma_ij with gamma on its diagonal): a = alpha
// Gamma^-1, c = diag(1/gamma) - Gamma^-1, b = b Gamma^-1, e = (b - b^)
// Gamma^-1, gamma_t the row sums of Gamma, to 17 digits.
//
// Continuous extension (none is published): one term, order 2 for any
// matrix in place of J, the weights of least norm that meet the order-2
// W-conditions for every theta.
#pragma once

#include "ode/solver/rosenbrock_table.hpp"

namespace ode {

inline constexpr RosenbrockTable<4, 1> ros34pw2_table{
    /* gamma */ 0.43586652150845900,
    /* alpha */ {0.0, 0.87173304301691800, 0.73157995778885238, 1.0},
    /* gamma_t */ {0.43586652150845900, -0.43586652150845900, -0.41333337623388650, 0.0},
    /* a */ {{},
          {2.0},
          {1.4192173174557647, -0.25923221167296972},
          {4.1847604823191608, -0.28519201735549592, 2.2942803602790417}},
    /* c */ {{},
          {-4.5885607205580834},
          {-4.1847604823191608, 0.28519201735549592},
          {-6.3681792001283577, -6.7956209444668363, 2.8700986043310561}},
    /* b */ {4.1847604823191608, -0.28519201735549592, 2.2942803602790417, 1.0},
    /* e */ {0.27774994764796845, -1.4032398951759991, 1.7726301276675509, 0.5},
    /* dense */ {{-2.5079377084382625, -5.4412879205067002, 3.0932637595104297,
               -1.8784730727838407}},
    /* reuses_f */ {},
    /* keeps_zero_terms */ false,
    /* order */ 3,
    /* embedded_order */ 2,
    /* dense_order */ 2,
    /* tolerates_old_jacobian */ true,
};

}  // namespace ode
