// kinsim run's --rates and --budget SPECIES: tables of what the reactions
// do at each output row, written beside the --out file in its format, as
// the run's own table is (one file each, so that each is a table of its
// own in any format):
//
//   OUT.rates.SUFFIX         time, then every reaction's rate (its flux),
//                            in the table's units per second
//   OUT.budget-O3.SUFFIX     time, then each reaction that changes O3: its
//                            net change of O3 times its rate (positive
//                            produces, negative destroys), in file order,
//                            then net: d[O3]/dt as the solver has it, which
//                            the terms sum to, to rounding
//
// (run.csv gives run.rates.csv; a name without a suffix gets .rates). A
// reaction's column is its tag, or "reaction N" (N from 1, in file order)
// when it has none. The rates are those the solver saw at the row's time
// and state (mech::CaseRates): multipliers, given rates, fixed species and
// the environment included.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mech/case_rates.hpp"
#include "mech/compiled.hpp"
#include "mech/run_settings.hpp"
#include "table.hpp"

namespace cli {

// The file beside out named for part: "run.csv", "rates" -> "run.rates.csv".
std::string beside(const std::string& out, const std::string& part);

// "" when species may name a budget's file and is a component of the run
// (components: the model's names); else the message.
std::string budget_problem(std::span<const std::string> components, const std::string& species);

// One extra table: its columns over the values row() fills.
struct FluxTable {
  std::string path;
  std::vector<TableColumn> columns;   // state: the place in values
  std::optional<std::size_t> budget;  // the species of a budget, else every rate
  std::vector<std::size_t> reactions; // a budget's reactions, in file order
  std::vector<double> change;         // and the species' net change by each
};

// The tables asked for: rates (when rates), then a budget per species.
std::vector<FluxTable> flux_tables(const mech::Compiled& compiled, std::span<const std::string> components,
                                   const std::string& out, bool rates, std::span<const std::string> budgets);

// The rates at each row, worked out once a row for every table.
class FluxRows {
 public:
  // settings: the run's (checked); fixed: the fixed species' values of the run.
  FluxRows(const mech::Compiled& compiled, const mech::RunSettings& settings, std::vector<double> fixed);
  const std::string& problem() const { return problem_; }
  // The values of table's row at (t, y), into values (sized here).
  void row(const FluxTable& table, double t, std::span<const double> y, std::vector<double>& values);

 private:
  const mech::Compiled& compiled_;
  mech::Environment environment_;
  std::optional<mech::CaseRates> rates_;
  std::vector<double> rate_, dydt_;
  std::string problem_;
};

}  // namespace cli
