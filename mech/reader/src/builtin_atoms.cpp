/*
 * Recognises the include name of KPP's atoms file and supplies text to read in its place, written
 * as a mechanism file so that the syntax reader can lex it like any included source.
 */
#include "builtin_atoms.hpp"

#include "name_case.hpp"

namespace mech::detail {

namespace {

// In order of atomic number, from 1 (H) to 103 (Lr); heavier elements are not declared by this
// text.
constexpr const char* ELEMENTS[] = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",  "Cl",
    "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se",
    "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb",
    "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er",
    "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At",
    "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No",
    "Lr",
};

}  // namespace

bool is_builtin_atoms(std::string_view include_name) {
  const std::string name = upper(include_name);
  return name == "ATOMS" || name == "ATOMS.KPP";
}

std::string builtin_atoms() {
  std::string text = "#ATOMS\n";
  for (const char* e : ELEMENTS) text += std::string(e) + ";\n";
  return text;
}

}  // namespace mech::detail
