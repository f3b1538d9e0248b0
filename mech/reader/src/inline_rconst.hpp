// The quantities a model file defines for its rates in the code it inlines
// into KPP's rate update: #INLINE F90_RCONST and C_RCONST blocks of
// assignments NAME = expression (the rate language, with C(ind_X) for the
// concentration of species X), Fortran's & continuation and ! comments,
// C's ; between statements. USE and CALL lines (the MCM's own module and
// its routine) are recognised and skipped; any other statement is a
// warning naming its line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "findings.hpp"
#include "lexer.hpp"
#include "syntax.hpp"

namespace mech::detail {

// Whether #INLINE `kind` (upper case) is read here: F90_RCONST, C_RCONST,
// and F90_RCONST_USE (USE lines only).
bool is_rconst_block(std::string_view kind);

// Reads the tokens [begin, end) of such a block into syntax.quantities
// (and their names into syntax.quantity_names).
void read_inline_rconst(const std::vector<Token>& tokens, std::size_t begin, std::size_t end, Syntax& syntax,
                        Findings& findings);

}  // namespace mech::detail
