// The lines and records the run writes.
#pragma once

#include <string>

#include "sim/free_line.hpp"

namespace sim {

// Two free-form lines: " conc(" x ")=" c1 c2 c3, then " total conc = " total.
void point_lines(const FreeLine::Sink& screen, float x, const float* conc, float total);

// One free-form line: " conc(END)=" c1 c2 c3.
void final_state_line(const FreeLine::Sink& screen, const float* conc);

// One free-form line: " NORMAL COMPLETION".
void completion_line(const FreeLine::Sink& screen);

// An empty line, then " Successful steps:" with the count in columns 30-32.
void step_ok_lines(const FreeLine::Sink& screen, int nstepok);

// " Bad steps:" with the count in columns 30-32.
void step_bad_line(const FreeLine::Sink& screen, int nstepbad);

// 53 columns: x as fixed_field(x, 5, 2), then ",  " and exp_field(v, 9, 3, 2)
// for each concentration and the total.
std::string data_record(float x, const float* conc, float total);

}  // namespace sim
