#include "sim/kinmain.hpp"

#include "ode/odeint.hpp"
#include "platform/platform.hpp"
#include "sim/model.hpp"
#include "sim/report.hpp"

namespace {

// The run's fixed parameters.
constexpr float K1 = 0.2f;   // A -> B
constexpr float K2 = 5.7e6f; // B -> A
constexpr float K3 = 2.8e7f; // B -> C
constexpr float SPACING = 0.1f;
constexpr float END_THRESHOLD = 4.99f;
constexpr float TOL = 1e-6f;
constexpr float STEP_FIRST = 0.001f;
constexpr float STEP_MIN = 0.0f;
constexpr int NVAR = 3;
constexpr char DATA_FILE[] = "difdat.txt";

float conc[NVAR];

void screen(std::string_view line) { platform::screen_line(line); }

float total_of(const float* c) {
  return static_cast<float>((static_cast<double>(c[0]) + c[1]) + c[2]);
}

}  // namespace

void kinmain() { sim::run_kinetics(stiff); }

void sim::run_kinetics(ode::StepFn stepper) {
  // 1. Constants, initial state; no recording of intermediate points.
  rateconst = {K1, K2, K3};
  conc[0] = 1.0f;
  conc[1] = 0.0f;
  conc[2] = 0.0f;
  float x = 0.0f;
  ode::pathsave.maxsave = 0;

  // 2-3. Data file and the initial record.
  platform::create_data_file(DATA_FILE);
  platform::write_record(sim::data_record(x, conc, total_of(conc)));

  // 4. Output intervals.
  int nstepok = 0;
  int nstepbad = 0;
  do {
    const float x_from = x;
    x = static_cast<float>(static_cast<double>(x) + SPACING);
    ode::odeint(conc, NVAR, x_from, x, TOL, STEP_FIRST, STEP_MIN, nstepok, nstepbad, kinrates,
                stepper);
    const float total = total_of(conc);
    sim::point_lines(screen, x, conc, total);
    platform::write_record(sim::data_record(x, conc, total));
  } while (!(x >= END_THRESHOLD));

  // 5-7. Closing report.
  sim::step_ok_lines(screen, nstepok);
  sim::step_bad_line(screen, nstepbad);
  sim::final_state_line(screen, conc);
  sim::completion_line(screen);
}
