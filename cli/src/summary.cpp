#include "summary.hpp"

#include <cstdio>

#include "mech/method_name.hpp"

namespace cli {

namespace {

std::string g(double v, int digits = 6) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
  return buffer;
}

}  // namespace

std::string summary_text(const mech::RunResult& r, const std::vector<mech::ConservedTotal>& totals,
                         const SummaryTable& table) {
  const ode::Stats& s = r.solver.stats;
  std::string out;
  out += "steps        " + std::to_string(s.accepted) + " accepted, " + std::to_string(s.rejected) + " rejected\n";
  out += "evaluations  " + std::to_string(s.rhs_evals) + " derivative, " + std::to_string(s.jac_evals) +
         " Jacobian, " + std::to_string(s.lu_decompositions) + " LU\n";
  out += "wall time    " + g(r.wall_seconds, 3) + " s\n";
  out += "method       ";
  out += mech::method_name(r.solver.method);
  if (table.asked == ode::Method::automatic) out += " (auto: chosen for rtol " + g(table.rtol) + ")";
  out += "\ntolerance    rtol " + g(table.rtol) + ", atol " + g(table.atol);
  if (!table.atol_reason.empty()) out += " " + table.atol_reason;
  out += '\n';
  out += "linear       ";
  out += r.solver.storage == ode::Storage::sparse ? "sparse" : r.solver.storage == ode::Storage::band ? "band" : "dense";
  out += " Jacobian and LU\n";
  // The stage solves' rounding, which the error estimate cannot see: said
  // when it was a part of the tolerance, and when even refined it kept the
  // run from it.
  if (r.solver.refined) out += "solves       refined in long double: their rounding was a part of rtol\n";
  if (r.solver.solves_short)
    out += "warning      the solves' rounding stays a part of rtol even refined: the Jacobian is too ill-conditioned "
           "for this tolerance\n";
  if (!table.units.empty()) {
    out += "table units  ";
    out += table.units;
    out += ", time in seconds\n";
  }
  if (totals.empty()) out += "conserved    none\n";
  for (std::size_t c = 0; c < totals.size() && c < r.drift.size(); ++c)
    out += "conserved    " + totals[c].text + " = " + g(r.drift[c].initial, 10) + ", largest relative drift " +
           g(r.drift[c].largest, 2) + "\n";
  for (const auto& [name, value] : table.monitored) {
    out += "monitored    ";
    out += name;
    out += " = ";
    out += g(value, 10);
    out += " at t = ";
    out += g(table.last_time, 10);
    out += '\n';
  }
  return out;
}

}  // namespace cli
