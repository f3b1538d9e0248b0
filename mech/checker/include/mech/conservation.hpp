// The conserved totals of a mechanism: the left null space of its
// stoichiometric matrix N (species x reactions, nu = products - reactants).
// Every w with w^T N = 0 gives a total sum_i w[i] y[i] that no reaction
// changes, whatever the rate coefficients.
//
// The basis is the one Gauss-Jordan elimination of N^T gives with the
// species in order: one vector per species whose column depends on the
// columns before it, 1 there, 0 at the other such species and at every
// later one. It is found without the dense matrix: the species fall into
// groups that reactions join, each group's null space by sparse
// elimination with Markowitz pivots (entries below 1e-12 of the largest
// one count as zero), then reduced to that basis. Each vector is scaled so
// that its smallest non-zero weight is 1 in magnitude and its first
// non-zero weight is positive (A + B + C, or O + 2 O2 + 3 O3). Time and
// memory grow with the entries of N and the fill the elimination makes,
// which reactions of two species (A = B) keep at none; allocates.
//
// The fill of a group whose reactions join species at random grows as the
// square of its size, and the work as the cube: such a group of thousands
// of species is given up when the analysis's work (entries touched, about)
// passes a bound, and its species are counted as not analysed. MCM-like
// mechanisms of 60,000 species take a small part of it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "mech/mechanism.hpp"

namespace mech {

struct ConservedTotal {
  std::vector<double> weights;  // one per species
  // "A + B + C", "O + 2*O2 + 3*O3": the species with non-zero weights.
  std::string text;
  double value(std::span<const double> y) const;  // sum in species order
};

// About a second's work on today's machines.
inline constexpr double CONSERVATION_WORK_LIMIT = 1e8;

struct ConservationAnalysis {
  std::vector<ConservedTotal> totals;  // in the order of the species each belongs to
  // The species of the groups given up: none of their totals is known
  // (their species take part in none of `totals`).
  std::size_t species_not_analysed = 0;
};

ConservationAnalysis analyse_conservation(const Mechanism& mechanism, double work_limit = CONSERVATION_WORK_LIMIT);

// The totals of analyse_conservation(mechanism), within its usual bound.
std::vector<ConservedTotal> conserved_totals(const Mechanism& mechanism);

}  // namespace mech
