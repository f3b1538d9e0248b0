// The summary of a run on standard error: steps, rejections, evaluations,
// wall time, the method that ran and the tolerances, the Jacobian's storage, the table's units, each conserved
// total with its largest relative drift, and the species the file
// monitors (#MONITOR) at the last row written.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "mech/conservation.hpp"
#include "mech/run.hpp"

namespace cli {

struct SummaryTable {
  std::string units;  // what the table's numbers are (units_text)
  double last_time = 0;
  std::vector<std::pair<std::string, double>> monitored;  // name, value at last_time in the table's units
  ode::Method asked = ode::Method::automatic;  // the method asked for (the one that ran is the result's)
  double rtol = 0;
  double atol = 0;
  std::string atol_reason;  // why this atol: "as given", "by default, since ..."
};

std::string summary_text(const mech::RunResult& result, const std::vector<mech::ConservedTotal>& totals,
                         const SummaryTable& table = {});

}  // namespace cli
