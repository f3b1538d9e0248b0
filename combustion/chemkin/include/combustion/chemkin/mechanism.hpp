// A CHEMKIN-II mechanism as read: elements, species with their NASA-7
// thermodynamics, and reactions with their rate forms.
//
// Every quantity is in SI units with amounts in moles, whatever units the
// file was written in: lengths in m, concentrations in mol/m^3, molar masses
// in kg/mol, pressures in Pa, activation energies as Ea/R in K. A rate
// coefficient of a reaction of order n is in (m^3/mol)^(n-1)/s.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace combustion::chemkin {

// 1-based line and column of a file.
struct Place {
  std::string file;
  int line = 0;
  int column = 0;
};

struct Element {
  std::string name;   // upper case
  double molar_mass;  // kg/mol
};

// Seven coefficients per range: cp/R = a1 + a2 T + a3 T^2 + a4 T^3 + a5 T^4,
// h/RT = a1 + a2 T/2 + a3 T^2/3 + a4 T^3/4 + a5 T^4/5 + a6/T,
// s/R = a1 ln T + a2 T + a3 T^2/2 + a4 T^3/3 + a5 T^4/4 + a7.
// The low range holds for T <= t_mid, the high one above.
struct Nasa7 {
  double t_low = 0, t_mid = 0, t_high = 0;
  std::array<double, 7> low{}, high{};
};

struct Atoms {
  std::size_t element;
  double count;
};

struct Species {
  std::string name;
  std::vector<Atoms> atoms;
  Nasa7 thermo;
  double molar_mass = 0;  // kg/mol
  Place place;            // where SPECIES names it
};

// k = A T^b exp(-ea_over_r / T).
struct Arrhenius {
  double a = 0;
  double b = 0;
  double ea_over_r = 0;
};

struct Term {
  std::size_t species;
  double coefficient;
};

enum class RateForm {
  elementary,  // k(T)
  three_body,  // k(T) [M]
  falloff,     // Lindemann, Troe or SRI blend of k0 [M] and k_inf
  plog,        // k(T, P) interpolated in ln P between Arrhenius sets
  chebyshev,   // log10 k(T, P) as a Chebyshev series
};

enum class Blend { lindemann, troe, sri };

// Fcent = (1 - a) exp(-T/t3) + a exp(-T/t1) + exp(-t2/T), the last term only
// with four parameters.
struct Troe {
  double a = 0, t3 = 0, t1 = 0, t2 = 0;
  bool has_t2 = false;
};

// F = d [a exp(-b/T) + exp(-T/c)]^X T^e, X = 1 / (1 + log10(Pr)^2).
struct Sri {
  double a = 0, b = 0, c = 0, d = 1, e = 0;
};

// One pressure's Arrhenius expressions: more than one at a pressure are summed.
struct PressureRate {
  double pressure;  // Pa
  std::vector<Arrhenius> terms;
};

// log10 k = sum_ij coefficients[i * p_terms + j] phi_i(T~) phi_j(P~), with
// T~ = (2/T - 1/t_min - 1/t_max) / (1/t_max - 1/t_min) and
// P~ = (2 log P - log p_min - log p_max) / (log p_max - log p_min); k in SI.
struct Chebyshev {
  double t_min = 300, t_max = 2500;
  double p_min = 0, p_max = 0;  // Pa
  int t_terms = 0, p_terms = 0;
  std::vector<double> coefficients;
};

struct Efficiency {
  std::size_t species;
  double value;
};

struct Reaction {
  std::string equation;  // as written, blanks removed
  Place place;
  std::vector<Term> reactants, products;
  bool reversible = true;
  bool duplicate = false;
  RateForm form = RateForm::elementary;

  Arrhenius rate;  // the rate; for falloff the high-pressure limit
  Arrhenius low;   // falloff: the low-pressure limit
  Blend blend = Blend::lindemann;
  Troe troe;
  Sri sri;
  std::vector<PressureRate> plog;  // increasing pressures, distinct
  Chebyshev chebyshev;

  // Third body of three_body and falloff: every species with efficiency 1
  // but those listed, or only `collider` when the file names one (+AR).
  std::optional<std::size_t> collider;
  std::vector<Efficiency> efficiencies;

  std::optional<Arrhenius> reverse;  // REV: an explicit reverse rate
  std::vector<Term> orders;          // FORD: forward orders replacing the coefficients
};

struct Mechanism {
  std::vector<Element> elements;
  std::vector<Species> species;
  std::vector<Reaction> reactions;

  std::optional<std::size_t> find_species(std::string_view name) const;
  std::optional<std::size_t> find_element(std::string_view name) const;
};

}  // namespace combustion::chemkin
