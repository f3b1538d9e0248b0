// A mechanism turned into flat index arrays once, for evaluating its rate
// coefficients, its derivative and its analytic Jacobian many times.
//
// Rate law (mass action): for reaction r with coefficient k[r],
//   rate_r = k[r] * prod over reactants s of y[s]^a(r,s)
//   dy[i]/dt = sum over r of nu(i,r) * rate_r,  nu = products - reactants.
// The Jacobian is the exact derivative of that expression, fractional
// orders included: d rate_r / d y[j] = k[r] a(r,j) y[j]^(a(r,j)-1) * the
// other factors. A reaction whose orders are whole numbers up to
// MAX_INT_ORDER keeps each reactant as that many factors y[s], and the
// rate is k times them left to right; its Jacobian adds, for each factor,
// k times the other factors. Other reactions use std::pow; a fractional
// order of a negative concentration gives NaN, as the formula does.
//
// Sums are taken in reaction order, the same on every build. Every method
// is const, allocates nothing and keeps no state between calls: one
// Compiled may be shared read-only by any number of threads, each with its
// own coefficient, state and output storage.
#pragma once

#include <bitset>
#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mech/environment.hpp"
#include "mech/mechanism.hpp"
#include "mech/rate_program.hpp"
#include "ode/linalg/entry_map.hpp"

namespace mech {

// A rate coefficient given for one run in place of the file's expression.
struct RateOverride {
  std::string tag;  // the reaction's tag, without < >
  double value;     // positive and finite
};

// A place in the Jacobian: d f[row] / d y[column].
struct JacobianPosition {
  std::uint32_t row, column;
  friend auto operator<=>(const JacobianPosition&, const JacobianPosition&) = default;
};

class Compiled {
 public:
  explicit Compiled(const Mechanism& mechanism);

  std::size_t species_count() const { return n_; }
  std::size_t reaction_count() const { return m_; }
  // Structurally non-zero entries of the Jacobian (distinct (i, j)).
  std::size_t jacobian_nonzeros() const { return pattern_.size(); }
  // Those entries, by row and then column, each once: every place that
  // jacobian() may add to (a net change's species, a reactant) and no
  // other, whatever the state.
  std::span<const JacobianPosition> jacobian_pattern() const { return pattern_; }
  // The pattern and the places add_state_coupling() adds besides (the
  // summed species' columns in the rows of the reactions coupled): what a
  // storage must hold for the exact Jacobian. The same as
  // jacobian_pattern() when no coefficient is coupled.
  std::span<const JacobianPosition> exact_jacobian_pattern() const { return exact_pattern_; }
  // How J stores its entries, as far as jacobian() needs to know: any
  // (each entry through J(i, j)), or the storage of
  // ode::Sparse(jacobian_pattern()) or of ode::Sparse(exact_jacobian_pattern()),
  // the pattern and the diagonal row by row, whose every entry's offset
  // was worked out once here, so that no entry's place is searched for.
  // (n-by-n column-major storage is told by J itself.)
  enum class Layout { any, sparse_pattern, sparse_exact };
  struct JacobianStorage {
    Layout layout = Layout::any;
    bool holds_coupling = true;  // every place add_state_coupling() adds to
  };
  // The species no reaction changes (each a catalyst of every reaction it
  // is in, or in none): their derivative is identically zero, and the run
  // holds them at their initial value to the bit.
  std::span<const std::size_t> constant_species() const { return constant_; }
  const Mechanism& mechanism() const { return mechanism_; }

  // Writes k[r] for every reaction: its expression at `temperature` (and
  // the mechanism's CFACTOR), or the override named by its tag (a later
  // override of the same tag wins). k.size() must be reaction_count().
  // Returns "" on success, else a message naming the problem (an unknown
  // tag, a temperature that is not positive and finite, a constant
  // coefficient that comes out negative, zero or non-finite); k is then
  // unspecified. A rate that changes with time is written at TIME = 0 and
  // not checked here: update_rates() evaluates and checks it as time goes.
  // The environment's quantities (environment.hpp) are those of
  // `environment` at `temperature` and TIME = 0.
  std::string rate_coefficients(double temperature, std::span<const RateOverride> overrides,
                                std::span<double> k, const Environment& environment = Environment{}) const;

  // Multiplies each k[r] by its fixed reactants' concentrations raised to
  // their orders: the coefficient the variable species' mass action sees.
  // fixed: one value per fixed species (Mechanism::fixed_species()).
  void apply_fixed(std::span<const double> fixed, std::span<double> k) const;
  // The same for one reaction's coefficient.
  void times_fixed(std::size_t r, std::span<const double> fixed, double& k) const;

  // The reactions whose coefficient changes with time (TIME, SUN, ZENITH,
  // J, or a file's quantity of those), in order.
  std::span<const std::uint32_t> time_dependent() const { return time_dependent_; }
  // The reactions whose coefficient reads a file's quantity of the state
  // (RO2 = the sum of the peroxy radicals), in order: evaluated again with
  // the state at every derivative and Jacobian. jacobian() is the mass
  // action at the coefficient of the moment; add_state_coupling() adds
  // the derivative of the coefficient by the species the quantity sums.
  std::span<const std::uint32_t> state_dependent() const { return state_dependent_; }
  // d rate_r / d y[s] through the coefficient, for every reaction r of
  // `evaluated` (in order) that reads a quantity of the state:
  //   nu(i, r) * (dk_r/dQ * fixed part) * (mass action of r) * dQ/dy[s]
  // for each net change i of r and species s that quantity Q sums. With
  // it the Jacobian is exact, as a Rosenbrock method needs for its order.
  // Only quantities that are constant multiples of concentrations summed
  // (RO2) are coupled, and only coefficients whose derivative by them is
  // exact (no rate law of the quantity); the others are left out, as
  // before. context: TEMP, TIME and the quantities at y, as the
  // coefficients were evaluated; fixed as for update_rates. The places it
  // adds to are in exact_jacobian_pattern(), not all in jacobian_pattern():
  // J must hold them (storage_of). Allocation-free.
  // multipliers: one factor per reaction on its coefficient (empty: none).
  template <class Matrix>
  void add_state_coupling(const RateContext& context, std::span<const std::uint32_t> evaluated,
                          std::span<const double> fixed, std::span<const double> y, Matrix&& J,
                          Layout layout = Layout::any, std::span<const double> multipliers = {}) const;
  // Whether some reaction's coefficient is coupled so.
  bool has_state_coupling() const { return !couplings_.empty(); }
  // The same derivative as low-rank terms, J = (mass action) + sum_t u_t v_t^T,
  // one term t per quantity of the state that some coefficient is coupled
  // to: v_t is d Q / d y, fixed by the file, u_t the sum over the reactions
  // r coupled to Q of nu(., r) * (dk_r/dQ * fixed part) * (mass action of r).
  // A solve can then keep the mechanism's own sparse pattern or band and
  // correct for the terms instead of filling it with the summed species'
  // columns: a run's band or sparse J holds them as its low-rank part
  // (ode/linalg/linear_system.hpp), written by TimedRates::jacobian.
  std::size_t coupling_rank() const { return coupling_terms_.size(); }
  // v_t at rows + t * species_count(), every entry written.
  void coupling_rows(double* rows) const;
  // u_t at columns + t * species_count(), every entry written; arguments as
  // for add_state_coupling. Allocation-free.
  void coupling_columns(const RateContext& context, std::span<const std::uint32_t> evaluated,
                        std::span<const double> fixed, std::span<const double> y, double* columns,
                        std::span<const double> multipliers = {}) const;
  // k = 1 times the reactants' factors (the rate per unit coefficient).
  double mass_action(std::size_t r, std::span<const double> y) const;
  bool is_state_dependent(std::size_t r) const { return state_flag_[r]; }
  // Whether reaction r's coefficient reads one of the `changing`
  // quantities (Environment::quantities_of_time), or may through a
  // quantity of the file.
  bool reads_any_of(std::size_t r, const std::bitset<QUANTITY_COUNT>& changing) const;
  // The reactions whose coefficient a run evaluates again as it goes, in
  // order, into out (cleared; it allocates only beyond out's capacity):
  // those of time, of the state, or reading a quantity the environment
  // defines by time, except the ones `given` a value (constant, whatever
  // their expression).
  void changing_reactions(const Environment& environment, std::span<const RateOverride> given,
                          std::vector<std::uint32_t>& out) const;
  // Every quantity a rate reads (out[0 .. QUANTITY_COUNT + the file's
  // quantities)): the environment's at context's TEMP and TIME, then the
  // file's with the concentrations y (null: 0). Allocation-free.
  // Nothing is computed when no rate reads a quantity.
  void quantities(const RateContext& context, const Environment& environment, const double* y, double* out) const;
  // k[r] for each r of `reactions` at `context` (its quantities given),
  // times its fixed reactants'
  // concentrations (fixed as for apply_fixed; empty when there are none).
  // Returns the place in `reactions` of the first whose coefficient is
  // negative or not finite, or -1 (zero is allowed: photolysis at night;
  // a negative one of the state too, as a state slightly below 0 gives).
  // Allocation-free.
  // part: every reaction of `reactions`, or only those of the state, or
  // only the others (of time alone).
  enum class Part { all, of_state, of_time };
  long update_rates(const RateContext& context, std::span<const std::uint32_t> reactions,
                    std::span<const double> fixed, std::span<double> k, Part part = Part::all) const;
  // The file's quantities alone (out[QUANTITY_COUNT ..)) with the
  // concentrations y, the environment's in out as they are: at one time,
  // those of the state are all that change. Allocation-free.
  void file_quantities(const RateContext& context, const double* y, double* out) const;
  // "reaction <R1> (m.eqn:3)": how messages name reaction r.
  std::string reaction_place(std::size_t r) const;

  // dydt = f(y) for coefficients k (from rate_coefficients, then
  // apply_fixed when the mechanism has fixed species). Sizes:
  // k reaction_count(), y and dydt species_count(); not checked.
  void rhs(std::span<const double> k, std::span<const double> y, std::span<double> dydt) const;

  // J's storage: each of its places checked (a search each), so once per
  // storage, not per Jacobian.
  template <class Matrix>
  JacobianStorage storage_of(const Matrix& J) const;

  // Adds df/dy into J, which the caller has zeroed: any matrix with
  // J(i, j) returning a reference (ode::MatrixRef, a dense test matrix).
  template <class Matrix>
  void jacobian(std::span<const double> k, std::span<const double> y, Matrix&& J,
                Layout layout = Layout::any) const;
  // Where each entry jacobian() adds to lives in the storage `map`
  // describes, in the order it adds them; empty when the storage does not
  // hold every one of them.
  std::vector<std::size_t> entry_offsets(const ode::linalg::EntryMap& map) const;
  // jacobian() with the entries added at those offsets of J.data() (J in
  // the storage they were worked out for): the same sums in the same order.
  // Empty offsets: through J(i, j).
  template <class Matrix>
  void jacobian_at(std::span<const double> k, std::span<const double> y, std::span<const std::size_t> offsets,
                   Matrix&& J) const;

  // Whole orders up to this many are kept as repeated factors.
  static constexpr int MAX_INT_ORDER = 4;

 private:
  // A reactant of a reaction with a fractional (or large) order.
  struct Power {
    std::uint32_t species;
    double order;
  };

  static constexpr std::uint32_t NONE = 0xFFFFFFFFu;

  // The constructor's steps, in order (compiled.cpp): the lists sized, each
  // reaction added, the rates' dependences on time and state marked, the
  // species no reaction changes found. Assembly: what they share.
  struct Assembly;
  void reserve_lists(Assembly& a);
  void add_reaction(const Reaction& r, Assembly& a);
  void add_net_changes(const Reaction& r, Assembly& a);
  // The file's quantities that read the state (step 3).
  std::vector<bool> mark_dependences();
  void find_constant_species();
  // y[s], or exactly 1 for an absent factor (which leaves a product's bits
  // as they are). The load always happens (y[0] for an absent one) so
  // that the choice is a select, not a branch that first- and
  // second-order reactions in turn would keep mispredicting.
  static double factor(const double* y, std::uint32_t s) {
    const double v = y[s == NONE ? 0u : s];
    return s == NONE ? 1.0 : v;
  }

  // Reactions of more than two factors or of other orders.
  double general_rate(std::size_t r, std::span<const double> k, std::span<const double> y) const;
  template <class Matrix>
  void general_jacobian(std::size_t r, std::span<const double> k, std::span<const double> y, Matrix& J) const;
  double power_partial(std::size_t r, std::size_t q, std::span<const double> k,
                       std::span<const double> y) const;

  // Works out which coefficients are coupled to which quantity of the
  // state (file_state: which file quantities read it) and adds their
  // places to `places` (state_coupling.cpp).
  void plan_state_coupling(const std::vector<bool>& file_state, std::vector<JacobianPosition>& places);
  // Every entry's offset in the sparse_pattern layout (sparse_places.cpp).
  void plan_sparse_places();

  Mechanism mechanism_;
  std::size_t n_ = 0, m_ = 0;
  std::vector<JacobianPosition> pattern_;
  std::vector<std::uint32_t> time_dependent_, state_dependent_;
  std::vector<char> state_flag_;  // bytes, not bits: read for every timed rate
  // Every reaction's rate (r), then every file quantity's value (m_ + j),
  // as one flat program: the values of their expressions, bit for bit.
  RateProgram rates_;
  bool reads_quantities_ = false;  // some rate reads the environment or the file's quantities
  // Every reaction: its factors factor_[factor_begin_[r] .. factor_begin_[r+1])
  // (species indices, repeated for whole orders up to MAX_INT_ORDER), or,
  // when it has any other order, powers_[power_begin_[r] .. power_begin_[r+1]).
  // Net changes: change_species_/change_nu_[change_begin_[r] .. change_begin_[r+1]).
  std::vector<std::uint32_t> factor_begin_, factor_;
  std::vector<std::uint32_t> power_begin_;
  std::vector<Power> powers_;
  std::vector<std::size_t> constant_;
  std::vector<std::uint32_t> change_begin_, change_species_;
  std::vector<double> change_nu_;
  // Fixed reactants of reaction r: fixed_[fixed_begin_[r] .. fixed_begin_[r+1]).
  std::vector<std::uint32_t> fixed_begin_;
  std::vector<Power> fixed_;

  // The derivative runs over blocks of up to BLOCK consecutive reactions.
  // A block's rates are found first, kind by kind in tight loops with the
  // indices resolved here (slot = the reaction's place in the block), into
  // an array on the stack; then its net changes are added in reaction
  // order, so that every dydt[i] sums the same terms in the same order as
  // one reaction after another would. Kinds: one factor,
  // rate = k * y[a]; two, rate = (k * y[a]) * y[b]; any other (none, more
  // than two, fractional orders) through general_rate.
  static constexpr std::size_t BLOCK = 256;
  struct OneFactor {
    std::uint32_t slot, reaction, a;
  };
  struct TwoFactors {
    std::uint32_t slot, reaction, a, b;
  };
  struct Other {
    std::uint32_t slot, reaction;
  };
  struct Change {
    std::uint32_t slot, species;
    double nu;
  };
  // Each block's part of the lists, [begin, end) (its own bounds, so that
  // no counter has to live across the calls of general_rate).
  struct Range {
    std::uint32_t begin, end;
  };
  struct Block {
    Range other, one, two, changes;
  };
  std::vector<OneFactor> one_;
  std::vector<TwoFactors> two_;
  std::vector<Other> other_;
  std::vector<Change> changes_;
  std::vector<Block> blocks_;

  // d f[row] / d y[column] += nu * (k[reaction] * y[other]) for a reaction
  // of at most two factors: one entry per net change and factor (other is
  // the second factor, or NONE), in reaction order. entry_offsets() places
  // them in a solver's storage, so that there each is one multiply-add at
  // a known address; dense: row + column * n, kept with the entry, which
  // the dense Jacobian (the solver's default) reads as it is.
  struct JacobianEntry {
    std::uint32_t row, column, other, reaction;
    double nu;
    std::size_t dense_offset;
  };
  std::vector<JacobianEntry> entries_;
  // The sparse layouts: their places in order (the pattern and the
  // diagonal), and the offset there of each of entries_ and of each term
  // add_state_coupling() adds, in the order it adds them (exact only).
  struct SparseLayout {
    std::vector<JacobianPosition> places;
    std::vector<std::uint32_t> entry_offset, coupling_offset;
  };
  SparseLayout sparse_[2];  // of pattern_ and of exact_pattern_
  std::vector<JacobianPosition> exact_pattern_;
  // Whether J's storage is that of the layout.
  template <class Matrix>
  static bool stores(const SparseLayout& layout, const Matrix& J);
  // The reactions of the other kind, in order.
  std::vector<std::uint32_t> general_reactions_;

  // A coefficient coupled to a file quantity of the state: the species the
  // quantity sums and d quantity / d y[s] of each,
  // coupled_species_/coupled_weight_[species_begin .. species_end).
  // term: its quantity's place among coupling_terms_.
  struct Coupling {
    std::uint32_t reaction, quantity, species_begin, species_end, term;
  };
  std::vector<Coupling> couplings_;  // by reaction
  // Per low-rank term: its quantity's range of coupled_species_.
  struct CouplingTerm {
    std::uint32_t species_begin, species_end;
  };
  std::vector<CouplingTerm> coupling_terms_;
  std::vector<std::uint32_t> coupled_species_;
  std::vector<double> coupled_weight_;
};

// ---- inline parts: evaluated inside the solver's template ----------------

inline void Compiled::rhs(std::span<const double> k, std::span<const double> y,
                          std::span<double> dydt) const {
  const double* kk = k.data();
  const double* yy = y.data();
  double* f = dydt.data();
  for (std::size_t i = 0; i < n_; ++i) f[i] = 0.0;
  const OneFactor* one = one_.data();
  const TwoFactors* two = two_.data();
  const Other* other = other_.data();
  const Change* change = changes_.data();
  double rate[BLOCK];
  for (const Block& b : blocks_) {
    for (std::uint32_t p = b.other.begin; p < b.other.end; ++p)
      rate[other[p].slot] = general_rate(other[p].reaction, k, y);
    for (std::uint32_t p = b.one.begin; p < b.one.end; ++p) rate[one[p].slot] = kk[one[p].reaction] * yy[one[p].a];
    for (std::uint32_t p = b.two.begin; p < b.two.end; ++p)
      rate[two[p].slot] = (kk[two[p].reaction] * yy[two[p].a]) * yy[two[p].b];
    for (std::uint32_t p = b.changes.begin; p < b.changes.end; ++p)
      f[change[p].species] += change[p].nu * rate[change[p].slot];
  }
}

template <class Matrix>
bool Compiled::stores(const SparseLayout& layout, const Matrix& J) {
  if (J.entries().storage_size() != layout.places.size()) return false;
  for (std::size_t p = 0; p < layout.places.size(); ++p) {
    const JacobianPosition& at = layout.places[p];
    if (!J.entries().holds(at.row, at.column) || J.entries().offset(at.row, at.column) != p) return false;
  }
  return true;
}

template <class Matrix>
Compiled::JacobianStorage Compiled::storage_of(const Matrix& J) const {
  JacobianStorage storage;
  if constexpr (requires { J.data(); J.entries(); }) {
    const ode::linalg::EntryMap& map = J.entries();
    if (!map.column_major(n_) && !map.banded()) {
      if (has_state_coupling() && stores(sparse_[1], J)) return {Layout::sparse_exact, true};
      if (stores(sparse_[0], J)) return {Layout::sparse_pattern, !has_state_coupling()};
    }
    for (const Coupling& cp : couplings_)
      for (std::uint32_t c = change_begin_[cp.reaction]; c < change_begin_[cp.reaction + 1]; ++c)
        for (std::uint32_t q = cp.species_begin; q < cp.species_end; ++q)
          storage.holds_coupling = storage.holds_coupling && map.holds(change_species_[c], coupled_species_[q]);
  }
  return storage;
}

template <class Matrix>
void Compiled::jacobian(std::span<const double> k, std::span<const double> y,
                        Matrix&& J, Layout layout) const {
  const double* kk = k.data();
  const double* yy = y.data();
  bool done = false;
  // Dense column-major storage of leading dimension n: each entry at a
  // place known without asking J.
  if constexpr (requires { J.data(); J.entries().column_major(n_); }) {
    if (J.entries().column_major(n_)) {
      double* a = J.data();
      for (const JacobianEntry& e : entries_) a[e.dense_offset] += e.nu * (kk[e.reaction] * factor(yy, e.other));
      done = true;
    } else if (layout != Layout::any) {
      double* a = J.data();
      const std::uint32_t* offset = sparse_[layout == Layout::sparse_exact].entry_offset.data();
      for (std::size_t p = 0; p < entries_.size(); ++p) {
        const JacobianEntry& e = entries_[p];
        a[offset[p]] += e.nu * (kk[e.reaction] * factor(yy, e.other));
      }
      done = true;
    }
  }
  if (!done)
    for (const JacobianEntry& e : entries_) J(e.row, e.column) += e.nu * (kk[e.reaction] * factor(yy, e.other));
  for (const std::uint32_t r : general_reactions_) general_jacobian(r, k, y, J);
}

template <class Matrix>
void Compiled::jacobian_at(std::span<const double> k, std::span<const double> y,
                           std::span<const std::size_t> offsets, Matrix&& J) const {
  if (offsets.empty()) return jacobian(k, y, J);
  const double* kk = k.data();
  const double* yy = y.data();
  const std::size_t* at = offsets.data();
  const JacobianEntry* entries = entries_.data();
  double* a = J.data();
  for (std::size_t q = 0, count = entries_.size(); q < count; ++q) {
    const JacobianEntry& e = entries[q];
    a[at[q]] += e.nu * (kk[e.reaction] * factor(yy, e.other));
  }
  for (const std::uint32_t r : general_reactions_) general_jacobian(r, k, y, J);
}

template <class Matrix>
void Compiled::general_jacobian(std::size_t r, std::span<const double> k, std::span<const double> y,
                                Matrix& J) const {
  const std::uint32_t c0 = change_begin_[r], c1 = change_begin_[r + 1];
  for (std::uint32_t q = factor_begin_[r]; q < factor_begin_[r + 1]; ++q) {
    double d = k[r];
    for (std::uint32_t p = factor_begin_[r]; p < factor_begin_[r + 1]; ++p)
      if (p != q) d *= y[factor_[p]];
    for (std::uint32_t c = c0; c < c1; ++c) J(change_species_[c], factor_[q]) += change_nu_[c] * d;
  }
  for (std::uint32_t q = power_begin_[r]; q < power_begin_[r + 1]; ++q) {
    const double d = power_partial(r, q, k, y);
    for (std::uint32_t c = c0; c < c1; ++c) J(change_species_[c], powers_[q].species) += change_nu_[c] * d;
  }
}

template <class Matrix>
void Compiled::add_state_coupling(const RateContext& context, std::span<const std::uint32_t> evaluated,
                                  std::span<const double> fixed, std::span<const double> y, Matrix&& J,
                                  Layout layout, std::span<const double> multipliers) const {
  const auto reactions = mechanism_.reactions();
  double* a = nullptr;
  if constexpr (requires { J.data(); })
    if (layout == Layout::sparse_exact) a = J.data();
  const std::uint32_t* offset = sparse_[1].coupling_offset.data();
  std::size_t e = 0;  // both lists are by reaction: walked together
  for (const Coupling& cp : couplings_) {
    const std::size_t terms = std::size_t{change_begin_[cp.reaction + 1] - change_begin_[cp.reaction]} *
                              (cp.species_end - cp.species_begin);
    while (e < evaluated.size() && evaluated[e] < cp.reaction) ++e;
    if (e == evaluated.size()) return;
    if (evaluated[e] != cp.reaction) {  // a coefficient given for the case: constant
      offset += terms;
      continue;
    }
    const std::size_t r = cp.reaction;
    double slope = reactions[r].rate.derivative(context, {static_cast<std::uint32_t>(QUANTITY_COUNT + cp.quantity),
                                                          RateExpression::NONE});
    if (!fixed.empty()) times_fixed(r, fixed, slope);
    if (!multipliers.empty()) slope *= multipliers[r];
    const double d = slope * mass_action(r, y);
    for (std::uint32_t c = change_begin_[r]; c < change_begin_[r + 1]; ++c)
      for (std::uint32_t q = cp.species_begin; q < cp.species_end; ++q) {
        const double term = change_nu_[c] * (d * coupled_weight_[q]);
        if (a)
          a[*offset++] += term;
        else
          J(change_species_[c], coupled_species_[q]) += term;
      }
  }
}

}  // namespace mech
