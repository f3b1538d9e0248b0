// What a run of a mechanism integrates: the settings every front end fills
// in (the command line, the Python module, the ensembles), and what one
// case of an ensemble changes of them. mech/settings_check.hpp says which
// values are good; mech/runner.hpp runs them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mech/compiled.hpp"
#include "mech/environment.hpp"
#include "ode/solver.hpp"

namespace mech {

// How a run stores and factorises the Jacobian of its state: the whole
// matrix, the band that holds its pattern, or its pattern alone (the sparse
// LU, docs/linear-algebra.md). automatic picks one from the size of the
// state and the pattern (mech/runner.hpp, plan_linear). The solver's own
// storage enum: one name for each storage across the layers.
using Linear = ode::Storage;

// "dense", "band", "sparse", "auto": the word the command line and the
// Python module take.
const char* linear_name(Linear linear);
// The Linear a word names; false when it names none.
bool linear_from_name(std::string_view name, Linear& linear);

struct NamedValue {
  std::string name;
  double value;
};

struct RunSettings {
  double t0 = 0;
  std::vector<double> times;             // strictly increasing, none before t0, at least one
  double rtol = 1e-6;
  double atol = 1e-12;                   // every species not in atol_by_species (a front end that is not
                                         // told one gives mech::default_atol: mech/default_atol.hpp)
  std::vector<NamedValue> atol_by_species;
  std::optional<double> temperature;     // else the mechanism's
  std::vector<NamedValue> initial;       // by species name, replacing the file's values
  std::vector<RateOverride> rates;       // by reaction tag
  // Factors on the coefficients, by tag or glob of tags, that keep their
  // dependence on time and state (mech/multipliers.hpp); in order, the
  // last that matches a reaction wins.
  std::vector<NamedValue> multipliers;
  // Rodas5P, not Method::automatic (Rodas4 from rtol 3e-5 up): with the
  // steps ending at the rates' jumps, automatic's speed over Rodas5P's at
  // equal error on KPP's models from rtol 1e-2 to 3e-5 was 0.63-0.93 on
  // small_strato and 0.50-1.2 on the MCM, though 0.76-1.35 on saprc99,
  // 0.91-1.8 on saprcnov and 0.98-1.2 on carbon: it does not win everywhere.
  ode::Method method = ode::Method::rodas5p;
  long max_steps = 1000000;              // accepted steps over the whole run
  double first_step = 0;                 // the solver's first trial step; 0: estimated from the model
  EnvironmentSettings environment;       // the air and the place (mech/environment.hpp)
  std::vector<QuantityText> definitions; // quantities given by expressions, in order
  Linear linear = Linear::automatic;     // the Jacobian's storage
  // Every species kept at or above zero (ode::Settings::non_negative): a
  // step that would take one below zero by more than its tolerance is
  // retried shorter, so the error control stays. A concentration dipping
  // negative at a loose atol can otherwise drive a rate law that reads it,
  // or a stiff loss term, to blow up (KPP's SAPRC file at sunrise).
  bool non_negative = true;
};

// One case of many: every field left empty takes the shared settings'
// value (which in turn default to the mechanism's own). Named values add
// to, and win over, the shared ones of the same name.
struct CaseSettings {
  std::optional<double> temperature;
  std::vector<NamedValue> initial;       // by species name
  std::vector<RateOverride> rates;       // by reaction tag
  std::vector<NamedValue> multipliers;   // by tag or glob, after the shared ones
  std::optional<double> rtol;
  std::optional<double> atol;            // every species not named below
  std::vector<NamedValue> atol_by_species;
};

}  // namespace mech
