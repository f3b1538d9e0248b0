#include "help.hpp"

#include "command_options.hpp"
#include "output_formats.hpp"

namespace cli {

const char* const USAGE =
    "usage: kinsim run MECH --to T1 [options]  |  kinsim check MECH  |  kinsim sweep MECH --vary ...  |  kinsim --help\n";

const char* const HELP =
    "kinsim: integrate a reaction mechanism written as text\n"
    "\n"
    "  kinsim                      the built-in run of A <=> B -> C (no arguments)\n"
    "  kinsim run MECH [options]   integrate the mechanism in MECH and write its table\n"
    "  kinsim check MECH           read and check MECH; print species, reactions,\n"
    "                              Jacobian non-zeros, conserved totals and warnings\n"
    "  kinsim sweep MECH --vary NAME=FROM:TO:COUNT[:log] ... [options]\n"
    "                              run every combination of the varied values on a\n"
    "                              pool of threads; one table of every case\n"
    "  kinsim sensitivity MECH --of SPECIES [options]\n"
    "                              rank the reactions and initial values SPECIES\n"
    "                              depends on (d ln SPECIES / d ln p, forward)\n"
    "  kinsim ignite CHEMKIN.inp --T KELVIN --P PRESSURE (--X MIX | --phi PHI --fuel MIX --oxidizer MIX)\n"
    "                              the ignition delay of a CHEMKIN-II mechanism in an\n"
    "                              adiabatic reactor, its end state and equilibrium\n"
    "  kinsim run CHEMKIN.inp --reactor cp|cv|isothermal [options]\n"
    "                              the reactor's temperature and mass fractions\n"
    "  kinsim run --help           the options of run (sweep --help: of sweep)\n"
    "\n"
    "MECH is a text file of sections:\n"
    "  #EQUATIONS   one reaction per statement:  <TAG> A + 2 B = C + 0.5 D : rate ;\n"
    "               hv among the reactants is allowed and adds nothing to the rate;\n"
    "               either side may be empty; rate: numbers (1.0D-12), + - * / ** ^,\n"
    "               ( ), EXP LOG LOG10 SQRT, TEMP, ARR2(A, B, TEMP) = A*EXP(-B/TEMP)\n"
    "  #INITVALUES  NAME = value ;   TEMP = value ;  (default 298.15 K; unlisted species 0)\n"
    "  { comment }  and  // comment to the end of the line\n"
    "\n"
    "Exit status: 0 done, 1 a file cannot be read or written, 2 bad input\n"
    "(the file or the options; nothing is created), 3 the integration failed\n"
    "(the rows so far are kept).\n";

std::string run_help() {
  return "usage: kinsim run MECH --to T1 [options]\n"
         "\n"
         "Integrates the mechanism from --from to --to and writes its table (CSV\n"
         "unless --out names another format): a header\n"
         "\"time,<species...>\" and one row per output time, each number the shortest\n"
         "decimal that reads back as the same double. A summary goes to standard\n"
         "error: steps, rejections, evaluations, wall time, and each conserved total\n"
         "with its largest relative drift.\n"
         "\n" +
         option_help(run_options()) +
         "\n"
         "--out writes the format its suffix names:\n" +
         formats_help() +
         "\n"
         "Options take their value as the next argument or after '=' (--to=10), and\n"
         "are given once, except those that say they may be given again.\n";
}

std::string sweep_help() {
  return "usage: kinsim sweep MECH --vary NAME=FROM:TO:COUNT[:log] ... --to T1 [options]\n"
         "\n"
         "Runs the mechanism once for every combination of the varied values, on a\n"
         "pool of threads, and writes one table of every case (CSV unless --out\n"
         "names another format): three '#' lines\n"
         "(the mechanism's name and SHA-256, the settings, the version), a header\n"
         "\"case,<varied...>,status,message,time,<species...>\", and one line per case\n"
         "and output time. The results are the same bits for any --threads.\n"
         "\n" +
         option_help(sweep_options()) +
         "\n"
         "--out writes the format its suffix names:\n" +
         formats_help() +
         "\n"
         "Options are read as those of kinsim run. A progress bar is drawn on\n"
         "standard error when it is a terminal. Exit status: 0 every case\n"
         "succeeded, 3 some failed (their status is in their rows), 2 bad input\n"
         "(nothing is created), 1 a file that cannot be read or written.\n";
}

std::string check_help() {
  return "usage: kinsim check MECH\n"
         "\n"
         "Reads and checks MECH; prints a summary, or every error.\n"
         "\n" +
         option_help(check_options());
}

}  // namespace cli
