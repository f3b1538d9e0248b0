// A mechanism file's statements as written, before any meaning is given to
// them: names are still names (not yet species), rates are still
// expressions (not yet coefficients), and nothing has been checked beyond
// the grammar. The checker (checker.hpp) gives them their meaning.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "findings.hpp"
#include "mech/rate_expression.hpp"
#include "source.hpp"

namespace mech::detail {

// One term of a side, as written: "2 NO2" is {"NO2", 2}.
struct WrittenTerm {
  std::string name;
  double coefficient;
  Location at;  // of its first token (the coefficient, when written)
};

// [<TAG>] reactants = products : rate ;
struct ReactionStatement {
  Location at;  // where the statement starts
  bool tagged = false;
  std::string tag;
  Location tag_at;
  std::vector<WrittenTerm> reactants, products;
  bool photolysis = false;  // hv among the reactants
  RateExpression rate;
  std::string rate_text;  // as written, from its first token to its last
  Location rate_at;
  // False when a syntax error cut the statement short: it holds the terms
  // read before the error, and nothing else of it is to be trusted.
  bool complete = true;
};

// NAME = value ; in #INITVALUES (NAME may be TEMP, CFACTOR, ALL_SPEC).
struct ValueStatement {
  std::string name;
  Location name_at;
  RateExpression value;  // of numbers only
  Location value_at;
};

// A section keyword line; `read` tells whether the syntax reader reads the
// statements of its section (it skips those of the others).
struct SectionStatement {
  std::string keyword;  // as written, without '#'
  Location at;
  bool read;
  bool no_effect = false;  // a command for KPP's code generator
};

// One atom of a composition: "2O" is {"O", 2}.
struct WrittenAtom {
  std::string atom;
  double count;
  Location at;
};

// NAME = composition ; in #DEFVAR or #DEFFIX, or NAME ; in #SETVAR or
// #SETFIX (a role given again, with no composition).
struct DeclarationStatement {
  std::string name;
  Location at;
  bool fixed = false;
  bool sets_role_only = false;  // #SETVAR / #SETFIX
  bool ignore = false;          // composition IGNORE: left out of mass balance
  std::vector<WrittenAtom> composition;
};

// A name in a list section: #ATOMS, #CHECK, #LOOKAT, #MONITOR.
struct ListedName {
  std::string name;
  Location at;
};

// NAME = value in an #INLINE ..._INIT block; value is already evaluated
// (plain arithmetic of numbers and the names assigned before it).
struct InlineAssignment {
  std::string name;
  Location at;
  double value;
};

// NAME = expression in an #INLINE F90_RCONST or C_RCONST block: a
// quantity the rates may read, re-evaluated wherever they are. species:
// the names C(ind_X) reads, in the order of the expression's
// concentration numbers.
struct QuantityStatement {
  std::string name;
  Location at;
  RateExpression expression;
  std::vector<std::string> species;
};

struct Syntax {
  std::vector<SectionStatement> sections;
  std::vector<ReactionStatement> reactions;
  std::vector<ValueStatement> values;
  std::vector<DeclarationStatement> declarations;
  std::vector<ListedName> atoms, checked_atoms, lookat, monitor;
  bool check_all = false, lookat_all = false;
  std::vector<InlineAssignment> inline_assignments;
  std::vector<QuantityStatement> quantities;
  std::vector<std::string> quantity_names;  // of quantities, in order
  std::vector<SourceId> files;  // every source read, the main one first
};

// Finds and reads an included file. Returns its source (added to the
// table), or nothing with `error` saying why.
class Includer {
 public:
  virtual ~Includer() = default;
  virtual std::optional<SourceId> open(Sources& sources, SourceId from, const std::string& name,
                                       std::string& error) const = 0;
};

// Reads the statements of one source and of what it includes. Syntax
// errors go to findings; the reader goes on at the next statement after
// each one. Without an includer, #INCLUDE finds only the built-in atoms.
Syntax read_syntax(Sources& sources, SourceId source, Findings& findings, const Includer* includer = nullptr);

// The longest chain of includes read.
inline constexpr std::size_t MAX_INCLUDE_DEPTH = 32;

}  // namespace mech::detail
