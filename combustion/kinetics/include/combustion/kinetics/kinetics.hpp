// A mechanism's rates: rate coefficients, equilibrium constants, rates of
// progress and net production rates of an ideal gas, in SI units
// (concentrations mol/m^3, rates mol/(m^3 s)).
//
// The reverse rate coefficient of a reversible reaction without REV is
// k_f / Kc with Kc = exp(-dG/RT) (p0 / RT)^dn, dG the standard Gibbs energy
// change at p0 = 1 atm and dn the change in moles (third bodies not counted).
// The pressure that PLOG and Chebyshev rates see is R T sum(C).
//
// A Kinetics object owns its working arrays, sized at construction: the
// evaluations allocate nothing, and one object serves one thread at a time.
// What depends on the temperature alone (Arrhenius values, Kc) is kept from
// the last evaluation and reused, to the bit, while the temperature is the
// same: the columns of a finite-difference Jacobian that vary only the
// composition then cost little more than the mass-action products.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "combustion/chemkin/mechanism.hpp"

namespace combustion::kinetics {

inline constexpr double gas_constant = 8.31446261815324;  // J/(mol K): N_A k_B, exact in the SI
inline constexpr double standard_pressure = 101325.0;  // Pa

class Kinetics {
 public:
  explicit Kinetics(chemkin::Mechanism mechanism);

  const chemkin::Mechanism& mechanism() const { return mechanism_; }
  std::size_t species() const { return mechanism_.species.size(); }
  std::size_t reactions() const { return mechanism_.reactions.size(); }

  // Kc of reaction r at t, in (mol/m^3)^dn.
  double equilibrium_constant(std::size_t r, double t) const;

  // Forward and reverse rate coefficients at t and concentrations c, third
  // body and falloff included (reverse 0 for an irreversible reaction).
  void rate_coefficients(double t, std::span<const double> c, std::span<double> forward,
                         std::span<double> reverse);
  // Net rate of progress of every reaction.
  void rates_of_progress(double t, std::span<const double> c, std::span<double> progress);
  // Net molar production rate of every species.
  void production_rates(double t, std::span<const double> c, std::span<double> wdot);
  // d ln Kc / dT of reaction r at t: (sum nu h/(RT) - dn) / T, from NASA-7.
  double equilibrium_constant_slope(std::size_t r, double t) const;

  // wdot as above, d = d wdot / d C at fixed t, row-major (d[k * K + l]
  // = d wdot_k / d C_l), and, when wdot_t is not empty, wdot_t = d wdot / dT
  // at fixed C. Mass action, third bodies and the falloff blends are
  // differentiated analytically, reverse rates through d ln Kc / dT. PLOG and
  // Chebyshev rates are held at their pressure (exact along a
  // constant-pressure path, where R T sum(C) does not move).
  void composition_jacobian(double t, std::span<const double> c, std::span<double> wdot, std::span<double> d,
                            std::span<double> wdot_t = {});

 private:
  double third_body(std::size_t r, std::span<const double> c, double total) const;
  double delta_g_over_rt(std::size_t r) const;  // from g_rt_ at the last temperature
  void temperature_terms(double t);              // fills the arrays below for t

  // The reactions' terms laid out flat, reaction after reaction, so that the
  // evaluations run through contiguous arrays: reaction i's terms are
  // [begin[i], begin[i + 1]).
  struct Terms {
    std::vector<std::uint32_t> begin;
    std::vector<std::uint32_t> species;
    std::vector<double> coefficient;
    void add(const std::vector<chemkin::Term>& terms);
  };

  chemkin::Mechanism mechanism_;
  Terms reactants_, products_, forward_orders_;
  Terms efficiencies_;  // coefficient: the efficiency minus 1
  std::vector<chemkin::RateForm> form_;
  std::vector<std::uint8_t> reversible_, explicit_reverse_;
  std::vector<double> delta_n_;  // per reaction
  std::vector<double> g_rt_;     // per species, at the temperature of the last evaluation
  std::vector<double> exp_g_rt_;  // exp(g/RT) of each species, at that temperature
  std::vector<std::uint8_t> small_whole_;  // per reaction: every coefficient 1, 2 or 3
  double cached_t_ = -1;         // the temperature of the arrays below (none yet)
  std::vector<double> k_t_;      // per reaction: A T^b exp(-Ea/RT) of the rate (k_inf of falloff)
  std::vector<double> k0_t_;     // falloff: of the low-pressure limit
  std::vector<double> reverse_t_;  // REV: its Arrhenius value; otherwise 1 / Kc
  std::vector<double> kf_, kr_, q_;
  std::vector<double> h_rt_;  // per species: h/(RT) at the Jacobian's temperature
  std::vector<double> every_column_;  // per species: the Jacobian's third-body part common to all columns
};

}  // namespace combustion::kinetics
