// The ignition delay of a mechanism at constant pressure from the command line:
//   combustion_ignite MECH.inp THERMO.dat|- T_K P_Pa 'CH4:1,O2:2,N2:7.52' [rtol] [cp|cv] [method]
// prints the delay (largest dT/dt and T0 + 400 K), the final state and the
// solver's counts, with the wall time of the integration.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "combustion/chemkin/read.hpp"
#include "combustion/reactor/ideal_gas.hpp"
#include "combustion/reactor/ignition.hpp"

// Exits with 2 on too few arguments, 1 when reading, setup or integration fails, and 0 otherwise.
// The optional arguments are positional, so choosing a method means giving rtol and cp or cv as
// well.
int main(int argc, char** argv) {
  namespace cr = combustion::reactor;
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s MECH THERMO|- T_K P_Pa MOLE_FRACTIONS [rtol] [cp|cv] [rodas5p|rodas4|automatic]\n", argv[0]);
    return 2;
  }
  try {
    // With "-" the thermo data has to come from the mechanism's own THERMO section.
    const std::string thermo = argv[2];
    const auto mechanism = combustion::chemkin::read(argv[1], thermo == "-" ? std::nullopt
                                                                            : std::optional<std::filesystem::path>(thermo));
    // std::stod throws on text that is not a number, which ends in the handler below.
    const double t0 = std::stod(argv[3]), p0 = std::stod(argv[4]);
    const auto y = cr::mass_fractions(mechanism, cr::parse_mole_fractions(mechanism, argv[5]));
    cr::IgnitionSettings settings;
    if (argc > 6) settings.rtol = std::stod(argv[6]);
    // Anything other than exactly "cv" means constant pressure.
    const bool cv = argc > 7 && std::string(argv[7]) == "cv";
    // A name that matches none of the three keys leaves the method at its default.
    for (const ode::Method m : {ode::Method::rodas5p, ode::Method::rodas4, ode::Method::automatic})
      if (argc > 8 && std::string(argv[8]) == ode::method_key(m)) settings.method = m;
    cr::Reactor reactor(mechanism, cv ? cr::Closure::constant_volume : cr::Closure::constant_pressure);
    // Sized by the reactor before start fills it; the run then advances it in place, so state[0]
    // printed below is the final temperature.
    std::vector<double> state(reactor.size());
    reactor.start(t0, p0, y, state);
    cr::IgnitionRun run(reactor, settings);
    // Started after reading and setup, so the printed time covers the integration alone.
    const auto begin = std::chrono::steady_clock::now();
    const cr::Ignition ignition = run.run(state);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // A failed integration is reported through the result, not only by exceptions, so it must be
    // tested before the delays are printed.
    if (!ignition.result.ok()) {
      std::fprintf(stderr, "integration failed at t = %g: %s\n", ignition.result.t, ignition.result.message.data());
      return 1;
    }
    const auto& st = ignition.result.stats;
    std::printf("delay (max dT/dt)  %.10e s   dT/dt %.6e K/s\n", ignition.delay, ignition.max_rate);
    std::printf("delay (T0 + 400 K) %.10e s\n", ignition.delay_plus_400);
    std::printf("final T %.8f K  P %.6f Pa\n", state[0], reactor.pressure(state));
    std::printf("%s: steps %ld accepted, %ld rejected, %ld rhs, %ld jacobians, %ld LU; %.4f s\n", ode::method_key(ignition.result.method),
                st.accepted, st.rejected, st.rhs_evals, st.fd_jac_evals + st.jac_evals, st.lu_decompositions, seconds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
