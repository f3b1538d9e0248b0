// The derivatives of a mechanism's derivative f(y; p) that sensitivities
// need, in closed form: p_j multiplies rate coefficient j (d/d ln k_j at
// p = 1, so that a coefficient's dependence on time and state is kept).
//
// Each reaction's rate is rate_r = k_r(Q) * ma_r(y), with ma_r the mass
// action (the reactants' concentrations to their orders, fractional ones
// included) and Q a file's quantity of the state (RO2 = a fixed sum of
// concentrations) for the coefficients coupled to one. Then
//   f                = sum_r nu_r rate_r
//   df/dp_j          = nu_j rate_j
//   J u              = sum_r nu_r (k_r grad ma_r . u + k_r' ma_r (w . u))
//   (dJ/dp_j) u      = nu_j (k_j grad ma_j . u + k_j' ma_j (w . u))
//   H[u, v]          = sum_r nu_r (k_r ma_r''[u, v]
//                      + k_r' ((w . u) grad ma_r . v + (w . v) grad ma_r . u)
//                      + k_r'' ma_r (w . u)(w . v))
// with w = dQ/dy, k' and k'' by Q (times the fixed reactants' part). The
// transposes give the same terms against a weight vector, for the adjoint.
//
// The forward products add into out; the transposed ones write it. Every
// method is const and allocation-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mech/compiled.hpp"

namespace mech {

// Where the terms are taken: the coefficients as the derivative there used
// them (fixed species applied, those of the state at y), and of each
// coupling (ParameterTerms::coupling_count(), in its order) dk/dQ and
// d2k/dQ2; empty spans when there is none.
struct TermPoint {
  std::span<const double> k;
  std::span<const double> y;
  std::span<const double> slope;
  std::span<const double> curvature;
};

class ParameterTerms {
 public:
  // compiled must outlive the terms.
  explicit ParameterTerms(const Compiled& compiled);

  std::size_t species_count() const { return n_; }
  std::size_t parameter_count() const { return m_; }
  // The coefficients coupled to a quantity of the state, as
  // Compiled::add_state_coupling couples them.
  std::size_t coupling_count() const { return couplings_.size(); }

  // slope (coupling_count()) at context, whose quantities are those at
  // the state; evaluated: the reactions whose coefficients the run
  // evaluates as it goes (the others are constant, as a coefficient given
  // for the case is); fixed as for Compiled::apply_fixed. k' is the rate
  // expression's own derivative.
  void coupling_slopes(const RateContext& context, std::span<const std::uint32_t> evaluated,
                       std::span<const double> fixed, std::span<double> slope) const;
  // curvature likewise: k'' as a central difference of k' (RO2's
  // coefficients are linear in it, where that is exactly 0). Only the
  // Hessian reads it.
  void coupling_curvatures(const RateContext& context, std::span<const std::uint32_t> evaluated,
                           std::span<const double> fixed, std::span<double> curvature) const;

  // out += J u.
  void jacobian_product(const TermPoint& at, std::span<const double> u, std::span<double> out) const;
  // out += df/dp_j.
  void parameter_jacobian(const TermPoint& at, std::size_t j, std::span<double> out) const;
  // out += H[u, v].
  void hessian_product(const TermPoint& at, std::span<const double> u, std::span<const double> v,
                       std::span<double> out) const;
  // out += (dJ/dp_j) u.
  void parameter_jacobian_product(const TermPoint& at, std::size_t j, std::span<const double> u,
                                  std::span<double> out) const;

  // out[j] = w^T df/dp_j for every j (parameter_count()).
  void parameter_jacobian_transpose(const TermPoint& at, std::span<const double> w, std::span<double> out) const;
  // out = w^T H[u, .] (species_count()).
  void hessian_transpose_product(const TermPoint& at, std::span<const double> w, std::span<const double> u,
                                 std::span<double> out) const;
  // out[j] = w^T (dJ/dp_j) u for every j.
  void parameter_jacobian_product_transpose(const TermPoint& at, std::span<const double> w,
                                            std::span<const double> u, std::span<double> out) const;

 private:
  struct Reactant {
    std::uint32_t species;
    double order;
  };
  struct Change {
    std::uint32_t species;
    double nu;
  };
  struct Weight {
    std::uint32_t species;
    double value;  // dQ / dy[species]
  };
  struct Coupling {
    std::uint32_t reaction, quantity, weight_begin, weight_end, term;  // term: its quantity's place in terms_
  };
  // The quantities some coefficient is coupled to, each once: w . u is
  // taken once per quantity and product, not once per reaction.
  struct Quantity {
    std::uint32_t weight_begin, weight_end;
  };

  double mass_action(std::size_t r, const double* y) const;
  // d ma_r / d y[reactant q's species].
  double partial(std::size_t r, std::size_t q, const double* y) const;
  // d2 ma_r / d y[q's] d y[q2's].
  double second_partial(std::size_t r, std::size_t q, std::size_t q2, const double* y) const;
  double gradient_dot(std::size_t r, const double* y, const double* u) const;
  double weight_dot(std::uint32_t begin, std::uint32_t end, const double* u) const;
  // w . u of every quantity of terms_ into dots (MAX_QUANTITIES).
  void weight_dots(const double* u, double* dots) const;
  // d rate_r [u] and d2 rate_r [u, v]; wu, wv: weight_dots of u and v.
  double rate_slope(const TermPoint& at, std::size_t r, const double* u, const double* wu) const;
  double rate_curvature(const TermPoint& at, std::size_t r, const double* u, const double* v, const double* wu,
                        const double* wv) const;
  double changes_dot(std::size_t r, const double* w) const;
  void add_changes(std::size_t r, double amount, double* out) const;

  const Compiled& compiled_;
  std::size_t n_ = 0, m_ = 0;
  // Reaction r's reactants reactants_[reactant_begin_[r] .. [r + 1]), each
  // species once with its whole order; its net changes likewise.
  std::vector<std::uint32_t> reactant_begin_, change_begin_;
  // The mass action's shape, for the kinds most reactions are: none, one
  // reactant or two distinct ones of order 1 (rate k y_a, k y_a y_b), or
  // any other (the general formulas).
  enum class Shape : std::uint8_t { none, one, two, other };
  std::vector<Shape> shape_;
  // The reactions whose rate has a second derivative: order two or more,
  // or a coefficient coupled to the state.
  std::vector<std::uint32_t> curved_;
  // The products over every reaction take the two common shapes as flat
  // lists, d f[row] += nu k u[column] for one factor and
  // nu k y[other] u[column] for two (other: the second factor), in
  // reaction order; the others (other_) reaction by reaction.
  struct Entry {
    std::uint32_t row, column, other, reaction;
    double nu;
  };
  std::vector<Entry> one_entries_, two_entries_;
  std::vector<std::uint32_t> other_;
  // The mass action's part of d2 rate_r [u, v] for a reaction of shape other.
  double general_curvature(const TermPoint& at, std::size_t r, const double* u, const double* v) const;
  // The coupling's part of the products, coupling by coupling.
  void add_coupled_slopes(const TermPoint& at, const double* wu, double* out) const;
  void add_coupled_curvatures(const TermPoint& at, const double* u, const double* v, const double* wu,
                              const double* wv, double* out) const;
  std::vector<Reactant> reactants_;
  std::vector<Change> changes_;
  std::vector<Coupling> couplings_;  // by reaction
  std::vector<Quantity> terms_;
  // Reaction r's couplings couplings_[coupling_begin_[r] .. [r + 1]).
  std::vector<std::uint32_t> coupling_begin_;
  std::vector<Weight> weights_;
};

}  // namespace mech
