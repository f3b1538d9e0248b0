#include <cstdio>
#include <string>

#include "command_options.hpp"
#include "commands.hpp"
#include "output_file.hpp"
#include "help.hpp"
#include "mech/compiled.hpp"
#include "mech/conservation.hpp"
#include "mech/default_atol.hpp"
#include "mech/method_name.hpp"
#include "mech/rate_laws.hpp"
#include "mech/runner.hpp"
#include "ode/solver/method_choice.hpp"
#include "options.hpp"
#include "table.hpp"

namespace cli {

namespace {

// "rate laws: ARR2(A, B, TEMP), EXP(x)\n": the ones the rates call, in the
// table's order; nothing when they call none.
std::string rate_laws_line(const mech::Mechanism& m) {
  std::string line;
  const auto laws = mech::rate_laws();
  for (std::size_t law = 0; law < laws.size(); ++law) {
    bool used = false;
    for (const mech::Reaction& r : m.reactions()) used = used || r.rate.calls(law);
    if (used) line += (line.empty() ? "rate laws: " : ", ") + mech::signature(laws[law]);
  }
  return line.empty() ? line : line + "\n";
}

// "label: a b c\n", nothing when the list is empty.
template <class Names>
std::string names_line(const char* label, const Names& names) {
  std::string line;
  for (const auto& n : names) line += (line.empty() ? std::string(label) + ":" : std::string()) + " " + n;
  return line.empty() ? line : line + "\n";
}

// What the file says about the run, as the run would take it.
std::string run_defaults_line(const mech::Mechanism& m) {
  const mech::RunDefaults& d = m.run_defaults();
  std::string line;
  const auto add = [&](const char* option, const std::optional<double>& v) {
    if (!v) return;
    line += std::string(line.empty() ? "run defaults:" : ",") + " " + option + " ";
    append_number(line, *v);
  };
  add("--from", d.start);
  add("--to", d.end);
  add("--every", d.interval);
  if (line.empty()) return line;
  line += ", --temp ";
  append_number(line, m.temperature());
  return line + "\n";
}

// What the table and the rates are in: the program keeps the file's units.
std::string units_line(const mech::Mechanism& m) {
  std::string line = "units: concentrations as the file gives them (KPP's convention: molecules cm-3), "
                     "rates and time in seconds";
  if (m.cfactor() != 1) {
    line += "; initial values times CFACTOR = ";
    append_number(line, m.cfactor());
  }
  return line + "\n";
}

// What a run of the file takes unless told otherwise, and why: the
// absolute tolerance fits the file's units (mech/default_atol.hpp).
std::string defaults_line(const mech::Mechanism& m) {
  const mech::DefaultAtol atol = mech::default_atol(m);
  const mech::RunSettings run;
  std::string line = "defaults: atol ";
  append_number(line, atol.value);
  line.append(" since ").append(atol.reason).append("; rtol ");
  append_number(line, run.rtol);
  line.append("; method ").append(mech::method_name(run.method));
  if (run.method == ode::Method::automatic)
    line.append(" (").append(ode::method_key(ode::detail::choose_method(run.method, run.rtol))).append(" at that rtol)");
  return line + "\n";
}

// "quantities: RO2 (117 concentrations)\n": the file's own (#INLINE
// F90_RCONST), or nothing.
std::string quantities_line(const mech::Mechanism& m) {
  if (m.quantities().empty()) return {};
  std::string line = "quantities:";
  for (std::size_t i = 0; i < m.quantities().size(); ++i) {
    const mech::FileQuantity& q = m.quantities()[i];
    line += (i ? ", " : " ") + q.name;
    if (!q.species.empty())
      line.append(" (").append(std::to_string(q.species.size())).append(q.species.size() == 1 ? " concentration)" : " concentrations)");
  }
  return line + "\n";
}

std::string bytes_text(double bytes) {
  char text[64];
  if (bytes < 1024.0 * 1024.0)
    std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
  else
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
  return text;
}

// "memory: dense Jacobian and LU, 2 x 610^2 doubles = 5.7 MiB\n": what
// the linear system of a run holds, in the storage --linear picks, and the
// pattern's size for the sparse LU.
std::string memory_line(const mech::Compiled& compiled, const mech::LinearPlan& plan) {
  std::string line = "memory: ";
  const std::string n = std::to_string(compiled.species_count());
  switch (plan.storage) {
    case mech::Linear::band:
      line.append("band Jacobian and LU, ").append(std::to_string(plan.lower)).append(" below and ");
      line.append(std::to_string(plan.upper)).append(" above the diagonal");
      break;
    case mech::Linear::sparse:
      line.append("sparse Jacobian and LU");
      break;
    case mech::Linear::dense:
    case mech::Linear::automatic:
      line.append("dense Jacobian and LU, 2 x ").append(n).append("^2 doubles");
      break;
  }
  line.append(" = ").append(bytes_text(static_cast<double>(plan.bytes))).append("\n");
  line.append("pattern: ").append(std::to_string(plan.nonzeros)).append(" non-zeros of ").append(n).append("^2, ");
  // The storages keep the whole diagonal (the solver's matrix is I - h g J),
  // so the pattern may hold more than the Jacobian's own non-zeros.
  if (const std::size_t own = compiled.jacobian_nonzeros(); plan.nonzeros > own)
    line.append("the Jacobian's ").append(std::to_string(own)).append(" and ")
        .append(std::to_string(plan.nonzeros - own)).append(" of the diagonal, ");
  // Counts of a sparse LU refused before its fill was walked to the end are
  // the bounds it was refused by.
  const char* bound = plan.counts_exact ? "" : "at most ";
  line.append(bound).append(std::to_string(plan.factor_entries)).append(" in the sparse LU after ordering, ");
  line.append(bound).append(std::to_string(plan.updates)).append(" updates a factorisation\n");
  return line;
}

}  // namespace

int check_command(int argc, char** argv) {
  RunOptions o;
  std::string error;
  if (!read_command_line(argc, argv, 2, check_options(), o, error)) return usage_error(error);
  if (o.help) {
    return write_standard_output(check_help());
  }
  const std::string& path = o.mechanism;
  if (path.empty()) return usage_error("check needs a mechanism file");
  const auto mechanism = load_or_report(path, o.include_dirs);
  if (!mechanism.mechanism) return mechanism.status;
  const mech::Mechanism& m = *mechanism.mechanism;
  const mech::Compiled compiled(m);
  const mech::ConservationAnalysis conservation = mech::analyse_conservation(m);
  const auto& totals = conservation.totals;
  std::string out = path + ": " + std::to_string(m.species().size()) + " species, " +
                    std::to_string(m.reactions().size()) + (m.reactions().size() == 1 ? " reaction, " : " reactions, ") +
                    std::to_string(compiled.jacobian_nonzeros()) + " non-zeros in the Jacobian, " +
                    std::to_string(m.warnings().size()) + (m.warnings().size() == 1 ? " warning\n" : " warnings\n");
  out += "species:";
  for (const std::string& s : m.species()) out += " " + s;
  out += "\nconserved:";
  if (totals.empty()) out += " none";
  for (std::size_t i = 0; i < totals.size(); ++i) out += (i ? ", " : " ") + totals[i].text;
  if (const std::size_t left = conservation.species_not_analysed; left > 0)
    out += std::string(totals.empty() ? "" : ";") + " (the analysis was cut short: " + std::to_string(left) +
           " species joined by too many reactions to eliminate in time; their totals are unknown)";
  out += "\n";
  out += units_line(m);
  out += defaults_line(m);
  out += rate_laws_line(m);
  out += names_line("fixed", m.fixed_species());
  if (m.files().size() > 1) out += names_line("files", m.files());
  out += names_line("looked at", m.looked_at());
  out += names_line("monitored", m.monitored());
  out += run_defaults_line(m);
  out += quantities_line(m);
  out += memory_line(compiled, mech::plan_linear(compiled, o.linear, mech::Weigh::report));
  std::fputs(out.c_str(), stdout);
  if (o.strict && !m.warnings().empty()) {
    std::fprintf(stderr, "kinsim: %s: %zu warning%s, errors with --strict\n", path.c_str(), m.warnings().size(),
                 m.warnings().size() == 1 ? "" : "s");
    const int written = finish_standard_output();
    return written == EXIT_OK ? EXIT_BAD_INPUT : written;
  }
  return finish_standard_output();
}

}  // namespace cli
