// A reaction mechanism as read from its text: species, reactions, initial
// values and temperature. Immutable once made; only the reader (parse.hpp)
// makes one, and every one it makes has passed its checks: names are
// species names, every rate coefficient is finite and positive at the
// file's temperature, every initial value finite and non-negative.
//
// Copies are independent values; a const Mechanism may be read by any
// number of threads at once.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mech/diagnostic.hpp"
#include "mech/rate_expression.hpp"

namespace mech {

// One side of a reaction lists each species at most once: "A + A" and
// "2 A" both become {A, 2}. Coefficients are positive and may be
// fractional (0.5 HO2). hv is not a term.
struct Term {
  std::size_t species;  // index into Mechanism::species()
  double coefficient;
};

// One atom of a species' composition, as #DEFVAR / #DEFFIX declare it
// (NO2 = N + 2O: {N, 1}, {O, 2}), in the order written.
struct Atoms {
  std::string atom;
  double count;
};

struct Reaction {
  std::string tag;                // between < and >, without them; may be empty
  std::vector<Term> reactants;    // in the order first written
  std::vector<Term> products;
  // Fixed species among the reactants (index into fixed_species()): held
  // at their value, they multiply the rate and change by nothing.
  std::vector<Term> fixed_reactants;
  bool photolysis = false;        // hv was among the reactants
  RateExpression rate;
  std::string rate_text;          // the coefficient as written, trimmed
  Position at;                    // where the statement starts
  std::size_t file = 0;           // the file it is in: an index into Mechanism::files()
};

// A quantity the file defines for its rates (#INLINE F90_RCONST): its
// expression reads the environment, the quantities before it and, through
// C(ind_X), the concentrations of `species` (variable species indices).
struct FileQuantity {
  std::string name;
  RateExpression expression;
  std::vector<std::size_t> species;
  Position at;
};

inline constexpr double DEFAULT_TEMPERATURE = 298.15;  // kelvin

// What the file's #INLINE ..._INIT code assigns to TSTART, TEND and DT:
// the defaults of a run's start, end and output interval.
struct RunDefaults {
  std::optional<double> start, end, interval;
};

class Mechanism {
 public:
  // The variable species (the state), in the order they first appear in
  // #EQUATIONS.
  std::span<const std::string> species() const { return species_; }
  // Species declared in #DEFFIX (or moved there by #SETFIX), in the order
  // they first appear in #EQUATIONS, and their values (as initial values
  // are given).
  std::span<const std::string> fixed_species() const { return fixed_; }
  std::span<const double> fixed_values() const { return fixed_values_; }
  // The atoms of variable species s (of fixed species f) as declared, the
  // composition the mass balance (#CHECK) reads; empty when the file does
  // not declare it or declares it IGNORE.
  std::span<const Atoms> composition(std::size_t s) const { return composition_[s]; }
  std::span<const Atoms> fixed_composition(std::size_t f) const { return fixed_composition_[f]; }
  std::optional<std::size_t> fixed_index(std::string_view name) const;
  // Every file read, the mechanism's own first, then its includes in the
  // order they were read.
  std::span<const std::string> files() const { return files_; }
  // The text of each of files(), as it was read: with files() it reads the
  // same mechanism again without the file system (parse_files, parse.hpp).
  std::span<const std::string> file_texts() const { return file_texts_; }
  // The species #LOOKAT names (variable or fixed), all the variable ones
  // for #LOOKATALL, else none; those #MONITOR names.
  std::span<const std::string> looked_at() const { return looked_at_; }
  std::span<const std::string> monitored() const { return monitored_; }
  const RunDefaults& run_defaults() const { return run_defaults_; }
  std::span<const Reaction> reactions() const { return reactions_; }
  // The file's own quantities, in the order assigned: the i-th is the
  // rates' quantity QUANTITY_COUNT + i (environment.hpp).
  std::span<const FileQuantity> quantities() const { return quantities_; }
  // One per species: the #INITVALUES value, 0 for a species not listed.
  std::span<const double> initial_values() const { return initial_; }
  // TEMP from #INITVALUES, else DEFAULT_TEMPERATURE.
  double temperature() const { return temperature_; }
  // CFACTOR from #INITVALUES, else 1: it multiplies every initial value,
  // and KPP's SAPRC rate laws take air as 1e6 * CFACTOR.
  double cfactor() const { return cfactor_; }
  // The file's name as given to the reader and its whole text.
  const std::string& file_name() const { return file_name_; }
  const std::string& source() const { return source_; }
  // Warnings the reader gave (a mechanism with errors is never made).
  std::span<const Diagnostic> warnings() const { return warnings_; }

  std::optional<std::size_t> species_index(std::string_view name) const;
  std::optional<std::size_t> reaction_index(std::string_view tag) const;

 private:
  friend class MechanismBuilder;
  std::vector<std::string> species_;
  std::vector<std::string> fixed_;
  std::vector<double> fixed_values_;
  std::vector<std::vector<Atoms>> composition_, fixed_composition_;
  std::vector<std::string> files_, file_texts_, looked_at_, monitored_;
  RunDefaults run_defaults_;
  std::vector<Reaction> reactions_;
  std::vector<FileQuantity> quantities_;
  std::vector<double> initial_;
  double temperature_ = DEFAULT_TEMPERATURE;
  double cfactor_ = 1.0;
  std::string file_name_;
  std::string source_;
  std::vector<Diagnostic> warnings_;
  // std::less<> finds by string_view without making a string.
  std::map<std::string, std::size_t, std::less<>> species_by_name_;
  std::map<std::string, std::size_t, std::less<>> fixed_by_name_;
  std::map<std::string, std::size_t, std::less<>> reaction_by_tag_;
};

}  // namespace mech
