/*
 * Computes first and second derivatives of the mass-action right-hand side, applied to vectors
 * without forming a matrix, with respect to concentrations and rate coefficients. The constructor
 * flattens the mechanism into index ranges per reaction, which the products then walk.
 * Coefficients that read a weighted sum of concentrations add coupling terms: coupling_slopes and
 * coupling_curvatures fill one value per coupling, and the caller passes these with k and y in a
 * TermPoint. The forward products add into out, so the caller sets its starting value, while the
 * transposed products overwrite it.
 */
#include "mech/parameter_terms.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mech {

namespace {

// y^e: repeated products for the whole orders mass action has (so that an
// order of 1 or 2 is y or y * y to the bit), std::pow for the others.
inline double power(double y, double e) {
  if (e == 0.0) return 1.0;
  // The range test comes before the cast to int, so large or negative orders go to std::pow. The
  // loop starts at 1 because v already holds one factor: e = 3 multiplies twice, giving y * y * y.
  if (e > 0 && e <= Compiled::MAX_INT_ORDER && e == std::floor(e)) {
    double v = y;
    for (int i = 1; i < static_cast<int>(e); ++i) v *= y;
    return v;
  }
  return std::pow(y, e);
}

}  // namespace

// Reactants keep the summed orders that set the rate, while changes keep the net stoichiometry.
// For A + A -> B this stores one reactant A of order 2 and the changes A: -2, B: +1.
ParameterTerms::ParameterTerms(const Compiled& compiled)
    : compiled_(compiled), n_(compiled.species_count()), m_(compiled.reaction_count()) {
  const Mechanism& mechanism = compiled.mechanism();
  // A dense scratch shared by all reactions. Only the touched species are read and zeroed again,
  // so the work per reaction follows its own terms and not the species count.
  std::vector<double> nu(n_, 0.0);
  std::vector<std::uint32_t> touched;
  reactant_begin_.push_back(0);
  change_begin_.push_back(0);
  for (const Reaction& r : mechanism.reactions()) {
    // Each reactant species once, with the orders written for it summed.
    const std::size_t first = reactants_.size();
    touched.clear();
    for (const Term& t : r.reactants) {
      const auto s = static_cast<std::uint32_t>(t.species);
      // The search starts at this reaction's first reactant, so an equal species in an earlier
      // reaction is not merged with it.
      auto same = std::find_if(reactants_.begin() + static_cast<std::ptrdiff_t>(first), reactants_.end(),
                               [&](const Reactant& a) { return a.species == s; });
      if (same != reactants_.end()) same->order += t.coefficient;
      else reactants_.push_back({s, t.coefficient});
      nu[t.species] -= t.coefficient;
      touched.push_back(s);
    }
    for (const Term& t : r.products) {
      nu[t.species] += t.coefficient;
      touched.push_back(static_cast<std::uint32_t>(t.species));
    }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (const std::uint32_t s : touched) {
      // A species with equal amounts on both sides, such as C in A + C -> B + C, gets no change
      // entry but stays a reactant, since the rate still depends on it.
      if (nu[s] != 0.0) changes_.push_back({s, nu[s]});
      nu[s] = 0.0;
    }
    reactant_begin_.push_back(static_cast<std::uint32_t>(reactants_.size()));
    change_begin_.push_back(static_cast<std::uint32_t>(changes_.size()));
  }

  // The quantities that are fixed sums of concentrations, and their
  // weights: the same exact slopes as the Jacobian's coupling.
  const auto file = mechanism.quantities();
  // begin[j] == end[j] marks a quantity without usable weights, either because it is not affine in
  // the state or because every weight is zero. The coupling loop below skips it.
  std::vector<std::uint32_t> begin(file.size(), 0), end(file.size(), 0);
  for (std::size_t j = 0; j < file.size(); ++j) {
    begin[j] = end[j] = static_cast<std::uint32_t>(weights_.size());
    if (!file[j].expression.affine_in_state()) continue;
    std::vector<std::size_t> summed(file[j].species.begin(), file[j].species.end());
    std::sort(summed.begin(), summed.end());
    summed.erase(std::unique(summed.begin(), summed.end()), summed.end());
    for (const std::size_t s : summed) {
      const auto species = static_cast<std::uint32_t>(s);
      // An affine expression has the same slope at every state, so a default context is enough
      // here.
      const double w = file[j].expression.derivative(RateContext{}, {RateExpression::NONE, species});
      if (w != 0.0) weights_.push_back({species, w});
    }
    end[j] = static_cast<std::uint32_t>(weights_.size());
  }
  coupling_begin_.assign(m_ + 1, 0);
  // 0xFFFFFFFF means that no term has been assigned yet. Couplings that read the same quantity
  // share one term, so its weighted sum is computed once per vector and not once per reaction.
  std::vector<std::uint32_t> term(file.size(), 0xFFFFFFFFu);
  for (const std::uint32_t r : compiled.state_dependent()) {
    const RateExpression& rate = mechanism.reactions()[r].rate;
    for (std::size_t j = 0; j < file.size(); ++j) {
      const RateExpression::Moving moving{static_cast<std::uint32_t>(QUANTITY_COUNT + j), RateExpression::NONE};
      if (begin[j] == end[j] || !rate.reads_quantity(QUANTITY_COUNT + j) || !rate.differentiable(moving)) continue;
      if (term[j] == 0xFFFFFFFFu) {
        term[j] = static_cast<std::uint32_t>(terms_.size());
        terms_.push_back({begin[j], end[j]});
      }
      couplings_.push_back({r, static_cast<std::uint32_t>(j), begin[j], end[j], term[j]});
      // Counts are stored one place ahead so that the running sum below turns them into range
      // starts. The ranges match couplings_ only because state_dependent() lists reactions in
      // ascending order, which is the order couplings are appended in.
      ++coupling_begin_[r + 1];
    }
  }
  for (std::size_t r = 0; r < m_; ++r) coupling_begin_[r + 1] += coupling_begin_[r];
  for (std::size_t r = 0; r < m_; ++r) {
    // The shape picks a short formula for the common cases. Two means two different species of
    // order 1 each; 2 A has a single reactant of order 2 and so falls under other.
    const std::uint32_t b = reactant_begin_[r], count = reactant_begin_[r + 1] - b;
    Shape shape = Shape::other;
    if (count == 0) shape = Shape::none;
    else if (count == 1 && reactants_[b].order == 1.0) shape = Shape::one;
    else if (count == 2 && reactants_[b].order == 1.0 && reactants_[b + 1].order == 1.0) shape = Shape::two;
    shape_.push_back(shape);
    const bool coupled = coupling_begin_[r] != coupling_begin_[r + 1];
    // With no reactant or a single one of order 1, the mass action is at most linear in y, so
    // without coupling the second derivative vanishes.
    if (coupled || (shape != Shape::none && shape != Shape::one)) curved_.push_back(static_cast<std::uint32_t>(r));
    const auto reaction = static_cast<std::uint32_t>(r);
    if (shape == Shape::other) other_.push_back(reaction);
    if (shape != Shape::one && shape != Shape::two) continue;
    // One entry per pair of reactant (column) and changed species (row). A + B -> C gives 2 * 3 =
    // 6 entries; those in column A carry B as the other species, because d(yA * yB)/dyA = yB.
    for (std::uint32_t q = b; q < b + count; ++q)
      for (std::uint32_t c = change_begin_[r]; c < change_begin_[r + 1]; ++c) {
        if (count == 1) one_entries_.push_back({changes_[c].species, reactants_[q].species, 0, reaction, changes_[c].nu});
        else two_entries_.push_back({changes_[c].species, reactants_[q].species, reactants_[b + (q == b ? 1 : 0)].species,
                                     reaction, changes_[c].nu});
      }
  }
}

// The second derivative of the mass action along u and v, times k. Both orders of each pair are
// summed, and q == q2 is included: for 2 A it gives k * 2 * u[A] * v[A].
double ParameterTerms::general_curvature(const TermPoint& at, std::size_t r, const double* u, const double* v) const {
  double s = 0.0;
  for (std::uint32_t q = reactant_begin_[r]; q < reactant_begin_[r + 1]; ++q)
    for (std::uint32_t q2 = reactant_begin_[r]; q2 < reactant_begin_[r + 1]; ++q2)
      s += second_partial(r, q, q2, at.y.data()) * u[reactants_[q].species] * v[reactants_[q2].species];
  return at.k[r] * s;
}

// The part of the Jacobian product that comes from k moving with a quantity: dk/dQ * mass action *
// (weights . u). Here slope is indexed by coupling but wu by term.
void ParameterTerms::add_coupled_slopes(const TermPoint& at, const double* wu, double* out) const {
  for (std::size_t c = 0; c < couplings_.size(); ++c) {
    const std::size_t r = couplings_[c].reaction;
    add_changes(r, at.slope[c] * mass_action(r, at.y.data()) * wu[couplings_[c].term], out);
  }
}

// The product rule on k(Q(y)) * m(y), without the k * m'' part that the callers add themselves.
// With a and b the changes of Q along u and v, it is k' * (a * dm[v] + b * dm[u]) + k'' * m * a *
// b. Q is affine, so it has no second derivative of its own.
void ParameterTerms::add_coupled_curvatures(const TermPoint& at, const double* u, const double* v, const double* wu,
                                            const double* wv, double* out) const {
  const double* y = at.y.data();
  for (std::size_t c = 0; c < couplings_.size(); ++c) {
    const std::size_t r = couplings_[c].reaction;
    const double a = wu[couplings_[c].term], b = wv[couplings_[c].term];
    add_changes(r, at.slope[c] * (a * gradient_dot(r, y, v) + b * gradient_dot(r, y, u)) +
                       at.curvature[c] * mass_action(r, y) * a * b,
                out);
  }
}

// Writes dk/dQ for each coupling, in the order of couplings_. The list evaluated must be sorted
// for the binary search; a reaction absent from it gets slope 0, so its coefficient counts as
// constant.
void ParameterTerms::coupling_slopes(const RateContext& context, std::span<const std::uint32_t> evaluated,
                                     std::span<const double> fixed, std::span<double> slope) const {
  const auto reactions = compiled_.mechanism().reactions();
  for (std::size_t c = 0; c < couplings_.size(); ++c) {
    const Coupling& cp = couplings_[c];
    slope[c] = 0.0;
    if (!std::binary_search(evaluated.begin(), evaluated.end(), cp.reaction)) continue;
    const RateExpression::Moving moving{static_cast<std::uint32_t>(QUANTITY_COUNT + cp.quantity), RateExpression::NONE};
    slope[c] = reactions[cp.reaction].rate.derivative(context, moving);
    if (!fixed.empty()) compiled_.times_fixed(cp.reaction, fixed, slope[c]);
  }
}

void ParameterTerms::coupling_curvatures(const RateContext& context, std::span<const std::uint32_t> evaluated,
                                         std::span<const double> fixed, std::span<double> curvature) const {
  const auto reactions = compiled_.mechanism().reactions();
  double moved[MAX_QUANTITIES];
  for (std::size_t c = 0; c < couplings_.size(); ++c) {
    const Coupling& cp = couplings_[c];
    curvature[c] = 0.0;
    // The entry stays zero when there are no quantities to displace or the reaction is not
    // evaluated.
    if (!context.quantities || !std::binary_search(evaluated.begin(), evaluated.end(), cp.reaction)) continue;
    const RateExpression& rate = reactions[cp.reaction].rate;
    const std::size_t q = QUANTITY_COUNT + cp.quantity;
    const RateExpression::Moving moving{static_cast<std::uint32_t>(q), RateExpression::NONE};
    // A central difference of the exact slope, at a step of cbrt(eps) of
    // the quantity: its truncation and rounding errors balanced.
    std::copy(context.quantities, context.quantities + MAX_QUANTITIES, moved);
    // The copied context reads its quantities from moved, so writing moved[q] below displaces this
    // one quantity while the caller's array stays unchanged.
    RateContext around = context;
    around.quantities = moved;
    const double at = moved[q];
    // The factor is about 6.06e-6, so a quantity of 1000 moves by about 6.06e-3. Below magnitude 1
    // the step stays at 6.06e-6, which keeps it nonzero when the quantity is 0.
    const double step = std::cbrt(std::numeric_limits<double>::epsilon()) * std::fmax(std::fabs(at), 1.0);
    const double up = at + step, down = at - step;
    moved[q] = up;
    const double above = rate.derivative(around, moving);
    moved[q] = down;
    const double below = rate.derivative(around, moving);
    // Dividing by up - down, not by 2 * step, uses the distance actually taken after at + step and
    // at - step were rounded.
    curvature[c] = (above - below) / (up - down);
    if (!fixed.empty()) compiled_.times_fixed(cp.reaction, fixed, curvature[c]);
  }
}

// The product of concentrations raised to their orders, without k. A reaction with no reactants
// gives the empty product 1, so its rate is k alone.
double ParameterTerms::mass_action(std::size_t r, const double* y) const {
  const std::uint32_t b = reactant_begin_[r];
  switch (shape_[r]) {
    case Shape::none: return 1.0;
    case Shape::one: return y[reactants_[b].species];
    case Shape::two: return y[reactants_[b].species] * y[reactants_[b + 1].species];
    case Shape::other: break;
  }
  double v = 1.0;
  for (std::uint32_t q = reactant_begin_[r]; q < reactant_begin_[r + 1]; ++q)
    v *= power(y[reactants_[q].species], reactants_[q].order);
  return v;
}

// The derivative of the mass action by one reactant's concentration. The index q counts within the
// whole reactants_ array, not within the reaction. The other factors are multiplied up afresh, not
// obtained by dividing by y, so a zero concentration causes no 0/0.
double ParameterTerms::partial(std::size_t r, std::size_t q, const double* y) const {
  const Reactant& a = reactants_[q];
  double v = a.order * power(y[a.species], a.order - 1.0);
  for (std::uint32_t p = reactant_begin_[r]; p < reactant_begin_[r + 1]; ++p)
    if (p != q) v *= power(y[reactants_[p].species], reactants_[p].order);
  return v;
}

double ParameterTerms::second_partial(std::size_t r, std::size_t q, std::size_t q2, const double* y) const {
  const Reactant& a = reactants_[q];
  double v;
  if (q == q2) {
    if (a.order == 1.0) return 0.0;  // not 0 * y^-1, which is NaN at y = 0
    // For order 3 at y = 2 this is 3 * 2 * 2 = 12. For order 2 the power has exponent 0 and gives
    // 1, so the result is 2 even at y = 0.
    v = a.order * (a.order - 1.0) * power(y[a.species], a.order - 2.0);
  } else {
    const Reactant& b = reactants_[q2];
    v = (a.order * power(y[a.species], a.order - 1.0)) * (b.order * power(y[b.species], b.order - 1.0));
  }
  for (std::uint32_t p = reactant_begin_[r]; p < reactant_begin_[r + 1]; ++p)
    if (p != q && p != q2) v *= power(y[reactants_[p].species], reactants_[p].order);
  return v;
}

// The change of the mass action along u, again without k. The short cases are the general sum
// written out: for y[a] * y[c] it is y[c] * u[a] + y[a] * u[c].
double ParameterTerms::gradient_dot(std::size_t r, const double* y, const double* u) const {
  const std::uint32_t b = reactant_begin_[r];
  switch (shape_[r]) {
    case Shape::none: return 0.0;
    case Shape::one: return u[reactants_[b].species];
    case Shape::two: {
      const std::uint32_t a = reactants_[b].species, c = reactants_[b + 1].species;
      return y[c] * u[a] + y[a] * u[c];
    }
    case Shape::other: break;
  }
  double s = 0.0;
  for (std::uint32_t q = reactant_begin_[r]; q < reactant_begin_[r + 1]; ++q)
    s += partial(r, q, y) * u[reactants_[q].species];
  return s;
}

double ParameterTerms::weight_dot(std::uint32_t begin, std::uint32_t end, const double* u) const {
  double s = 0.0;
  for (std::uint32_t w = begin; w < end; ++w) s += weights_[w].value * u[weights_[w].species];
  return s;
}

// Fills one value per term, indexed as Coupling::term. Callers provide MAX_QUANTITIES slots, and
// there is at most one term per file quantity.
void ParameterTerms::weight_dots(const double* u, double* dots) const {
  for (std::size_t t = 0; t < terms_.size(); ++t) dots[t] = weight_dot(terms_[t].weight_begin, terms_[t].weight_end, u);
}

// The change of the full rate k * m along u: k times the mass action's change, plus one term for
// each quantity that k reads. The array wu must come from weight_dots on the same u.
double ParameterTerms::rate_slope(const TermPoint& at, std::size_t r, const double* u, const double* wu) const {
  const double* y = at.y.data();
  double s = at.k[r] * gradient_dot(r, y, u);
  if (coupling_begin_[r] == coupling_begin_[r + 1]) return s;
  const double ma = mass_action(r, y);
  for (std::uint32_t c = coupling_begin_[r]; c < coupling_begin_[r + 1]; ++c)
    s += at.slope[c] * ma * wu[couplings_[c].term];
  return s;
}

// The second derivative of one reaction's rate along u and v, as a scalar before stoichiometry is
// applied. Shapes none and one add nothing from the mass action and can only contribute through
// couplings.
double ParameterTerms::rate_curvature(const TermPoint& at, std::size_t r, const double* u, const double* v,
                                      const double* wu_all, const double* wv_all) const {
  const double* y = at.y.data();
  double s = 0.0;
  if (shape_[r] == Shape::two) {
    const std::uint32_t a = reactants_[reactant_begin_[r]].species, c = reactants_[reactant_begin_[r] + 1].species;
    s = at.k[r] * (u[a] * v[c] + u[c] * v[a]);
  } else if (shape_[r] == Shape::other) {
    s = general_curvature(at, r, u, v);
  }
  if (coupling_begin_[r] == coupling_begin_[r + 1]) return s;
  const double ma = mass_action(r, y), gu = gradient_dot(r, y, u), gv = gradient_dot(r, y, v);
  for (std::uint32_t c = coupling_begin_[r]; c < coupling_begin_[r + 1]; ++c) {
    const double wu = wu_all[couplings_[c].term], wv = wv_all[couplings_[c].term];
    s += at.slope[c] * (wu * gv + wv * gu) + at.curvature[c] * ma * wu * wv;
  }
  return s;
}

// Projects w onto the net changes of reaction r. The transposed products use it in place of
// add_changes, which spreads a scalar over the same entries.
double ParameterTerms::changes_dot(std::size_t r, const double* w) const {
  double s = 0.0;
  for (std::uint32_t c = change_begin_[r]; c < change_begin_[r + 1]; ++c) s += changes_[c].nu * w[changes_[c].species];
  return s;
}

void ParameterTerms::add_changes(std::size_t r, double amount, double* out) const {
  // A zero amount is skipped, but NaN compares unequal to 0 and so still reaches the output.
  if (amount == 0.0) return;
  for (std::uint32_t c = change_begin_[r]; c < change_begin_[r + 1]; ++c) out[changes_[c].species] += changes_[c].nu * amount;
}

// Entries of one and two reactants, the other reactions and the couplings are separate sums that
// together make J * u. Reactions without reactants have no mass-action part and appear only if
// coupled.
void ParameterTerms::jacobian_product(const TermPoint& at, std::span<const double> u, std::span<double> out) const {
  const double *k = at.k.data(), *y = at.y.data(), *uu = u.data();
  double* o = out.data();
  for (const Entry& e : one_entries_) o[e.row] += e.nu * k[e.reaction] * uu[e.column];
  for (const Entry& e : two_entries_) o[e.row] += e.nu * (k[e.reaction] * y[e.other]) * uu[e.column];
  for (const std::uint32_t r : other_) add_changes(r, k[r] * gradient_dot(r, y, uu), o);
  if (couplings_.empty()) return;
  double wu[MAX_QUANTITIES];
  weight_dots(uu, wu);
  add_coupled_slopes(at, wu, o);
}

// The amount is the full rate k * m, so this is the derivative by the logarithm of k[j], that is,
// by a relative change of the coefficient.
void ParameterTerms::parameter_jacobian(const TermPoint& at, std::size_t j, std::span<double> out) const {
  add_changes(j, at.k[j] * mass_action(j, at.y.data()), out.data());
}

void ParameterTerms::hessian_product(const TermPoint& at, std::span<const double> u, std::span<const double> v,
                                     std::span<double> out) const {
  const double *k = at.k.data(), *uu = u.data(), *vv = v.data();
  double* o = out.data();
  // Each two-reactant reaction has an entry for either column, so u[A] * v[B] and u[B] * v[A] are
  // both added. The one_entries_ are left out because their rates are linear in y.
  for (const Entry& e : two_entries_) o[e.row] += e.nu * (k[e.reaction] * uu[e.column]) * vv[e.other];
  for (const std::uint32_t r : other_) add_changes(r, general_curvature(at, r, uu, vv), o);
  if (couplings_.empty()) return;
  double wu[MAX_QUANTITIES], wv[MAX_QUANTITIES];
  weight_dots(uu, wu);
  weight_dots(vv, wv);
  add_coupled_curvatures(at, uu, vv, wu, wv, o);
}

void ParameterTerms::parameter_jacobian_product(const TermPoint& at, std::size_t j, std::span<const double> u,
                                                std::span<double> out) const {
  double wu[MAX_QUANTITIES];
  weight_dots(u.data(), wu);
  add_changes(j, rate_slope(at, j, u.data(), wu), out.data());
}

// Element j is w dotted with what parameter_jacobian would add for reaction j, so one pass covers
// all the parameters.
void ParameterTerms::parameter_jacobian_transpose(const TermPoint& at, std::span<const double> w,
                                                  std::span<double> out) const {
  for (std::size_t j = 0; j < m_; ++j) out[j] = changes_dot(j, w.data()) * (at.k[j] * mass_action(j, at.y.data()));
}

// Gives the vector whose dot product with any v equals w . H[u, v], with H as in hessian_product.
// The dependence on v is unrolled into one output per reactant and per summed species.
void ParameterTerms::hessian_transpose_product(const TermPoint& at, std::span<const double> w,
                                               std::span<const double> u, std::span<double> out) const {
  const double* y = at.y.data();
  std::fill(out.begin(), out.end(), 0.0);
  double wu_all[MAX_QUANTITIES];
  weight_dots(u.data(), wu_all);
  for (std::size_t r = 0; r < m_; ++r) {
    const double weight = changes_dot(r, w.data());
    if (weight == 0.0) continue;
    // d/dy[t] of d rate_r [u], for each reactant t and each summed species.
    for (std::uint32_t t = reactant_begin_[r]; t < reactant_begin_[r + 1]; ++t) {
      double s = 0.0;
      for (std::uint32_t q = reactant_begin_[r]; q < reactant_begin_[r + 1]; ++q)
        s += second_partial(r, q, t, y) * u[reactants_[q].species];
      out[reactants_[t].species] += weight * (at.k[r] * s);
    }
    if (coupling_begin_[r] == coupling_begin_[r + 1]) continue;
    const double ma = mass_action(r, y), gu = gradient_dot(r, y, u.data());
    for (std::uint32_t c = coupling_begin_[r]; c < coupling_begin_[r + 1]; ++c) {
      const Coupling& cp = couplings_[c];
      const double wu = wu_all[cp.term];
      for (std::uint32_t t = reactant_begin_[r]; t < reactant_begin_[r + 1]; ++t)
        out[reactants_[t].species] += weight * (at.slope[c] * wu * partial(r, t, y));
      // Collects what multiplies a change of the quantity itself; the loop below spreads it over
      // the summed species by weight. The loop above covers the other half, where v moves the mass
      // action.
      const double along = at.slope[c] * gu + at.curvature[c] * ma * wu;
      for (std::uint32_t q = cp.weight_begin; q < cp.weight_end; ++q)
        out[weights_[q].species] += weight * (along * weights_[q].value);
    }
  }
}

void ParameterTerms::parameter_jacobian_product_transpose(const TermPoint& at, std::span<const double> w,
                                                          std::span<const double> u, std::span<double> out) const {
  double wu[MAX_QUANTITIES];
  weight_dots(u.data(), wu);
  for (std::size_t j = 0; j < m_; ++j) out[j] = changes_dot(j, w.data()) * rate_slope(at, j, u.data(), wu);
}

}  // namespace mech
