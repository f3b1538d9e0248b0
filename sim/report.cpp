#include "sim/report.hpp"

#include "sim/fields.hpp"

namespace sim {

void point_lines(const FreeLine::Sink& screen, float x, const float* conc, float total) {
  FreeLine(screen)
      .text("conc(")
      .real(x)
      .text(")=")
      .real(conc[0])
      .real(conc[1])
      .real(conc[2])
      .text(" total conc = ")
      .real(total)
      .end();
}

void final_state_line(const FreeLine::Sink& screen, const float* conc) {
  FreeLine(screen).text("conc(END)=").real(conc[0]).real(conc[1]).real(conc[2]).end();
}

void completion_line(const FreeLine::Sink& screen) { FreeLine(screen).text("NORMAL COMPLETION").end(); }

void step_ok_lines(const FreeLine::Sink& screen, int nstepok) {
  screen("");
  screen(" Successful steps:" + std::string(11, ' ') + int_field(nstepok, 3));
}

void step_bad_line(const FreeLine::Sink& screen, int nstepbad) {
  screen(" Bad steps:" + std::string(18, ' ') + int_field(nstepbad, 3));
}

std::string data_record(float x, const float* conc, float total) {
  std::string record = fixed_field(x, 5, 2);
  for (const float v : {conc[0], conc[1], conc[2], total}) record += ",  " + exp_field(v, 9, 3, 2);
  return record;
}

}  // namespace sim
