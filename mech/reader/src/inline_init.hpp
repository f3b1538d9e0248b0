// The run settings a model file states in the initialisation code it
// inlines for KPP's generated driver: #INLINE F90_INIT, F77_INIT or C_INIT
// blocks that assign TSTART, TEND, DT or TEMP by plain arithmetic.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "findings.hpp"
#include "source.hpp"
#include "syntax.hpp"

namespace mech::detail {

// Reads the block text[begin, end) of an #INLINE block of `kind` (upper
// case). Returns false when the kind is not one of the initialisation
// blocks read here (its code is skipped). Other statements of a block
// that is read are code for KPP's driver and are skipped; an assignment
// of one of the four names whose value is not plain arithmetic is a
// warning.
bool read_inline_init(const Sources& sources, SourceId source, std::string_view kind, std::size_t begin,
                      std::size_t end, std::vector<InlineAssignment>& out, Findings& findings);

}  // namespace mech::detail
