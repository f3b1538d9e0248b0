/*
 * Turns mechanism text, with an optional separate thermo text, into a checked Mechanism. The path
 * runs from read through load to parse, which gathers the separate thermo entries first, then
 * walks the input line by line and hands whole THERMO and REACTIONS blocks to their own readers.
 * Elements and species are added as their words are met; thermo data is joined to the species once
 * all the text is read. The code after each fail call relies on it not returning.
 */
#include "combustion/chemkin/read.hpp"

#include <fstream>
#include <map>
#include <sstream>

#include "checks.hpp"
#include "elements.hpp"
#include "lines.hpp"
#include "reactions.hpp"
#include "thermo_section.hpp"

namespace combustion::chemkin {

// Compares names exactly, case included, so CH4 and ch4 are two species.
std::optional<std::size_t> Mechanism::find_species(std::string_view name) const {
  for (std::size_t k = 0; k < species.size(); ++k)
    if (species[k].name == name) return k;
  return std::nullopt;
}

// Upper-cases the name before comparing, which works because add_element stores names in upper
// case.
std::optional<std::size_t> Mechanism::find_element(std::string_view name) const {
  const std::string up = detail::upper(name);
  for (std::size_t k = 0; k < elements.size(); ++k)
    if (elements[k].name == up) return k;
  return std::nullopt;
}

namespace {

using namespace detail;

enum class Section { none, elements, species };

void add_element(const std::string& file, int line, const Word& word, Mechanism& mech) {
  // "D/2.014/": an element with its atomic weight in g/mol.
  std::string name = word.text;
  std::optional<double> mass;
  if (const auto slash = name.find('/'); slash != std::string::npos) {
    // In "D/2.014/" the slashes sit at 1 and 7 of 8 characters; the second must be the last, so
    // the weight is the 5 characters from 2, stored as 2.014e-3 kg/mol.
    const auto close = name.find('/', slash + 1);
    if (close == std::string::npos || close + 1 != name.size())
      fail(file, line, word.column, "an element's weight is written NAME/weight/ without blanks");
    mass = number(name.substr(slash + 1, close - slash - 1));
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // weights.
    if (!mass || !(*mass > 0)) fail(file, line, word.column + static_cast<int>(slash) + 1, "bad atomic weight");
    *mass *= 1e-3;
    name.resize(slash);
  }
  name = upper(name);
  // A weight in the input takes precedence: the built-in value is looked up only when none was
  // written.
  if (!mass) mass = atomic_mass(name);
  if (!mass) fail(file, line, word.column, "unknown element '" + word.text + "': give its weight as " + name + "/weight/");
  if (mech.find_element(name)) fail(file, line, word.column, "element " + name + " is declared twice");
  mech.elements.push_back({name, *mass});
}

void add_species(const std::string& file, int line, const Word& word, Mechanism& mech) {
  if (mech.find_species(word.text)) fail(file, line, word.column, "species " + word.text + " is declared twice");
  Species s;
  s.name = word.text;
  // Kept so that attach_thermo can point at the declaration when the species has no thermo data.
  s.place = {file, line, word.column};
  mech.species.push_back(std::move(s));
}

// Gives every species its thermo entry: its atoms, molar mass and NASA-7 fit.
void attach_thermo(const std::vector<ThermoEntry>& entries, Mechanism& mech) {
  // The map points into entries, so entries must not grow while it is in use.
  std::map<std::string, const ThermoEntry*> by_name;
  // parse stores the separate file's entries first, so an entry in the input's own THERMO section
  // wins over one of the same name there.
  for (const ThermoEntry& e : entries) by_name[e.name] = &e;  // later entries replace earlier ones
  for (Species& s : mech.species) {
    const auto found = by_name.find(s.name);
    if (found == by_name.end()) fail(s.place.file, s.place.line, s.place.column, "no thermo data for species " + s.name);
    const ThermoEntry& e = *found->second;
    s.thermo = e.thermo;
    s.molar_mass = 0;
    for (const auto& [symbol, count] : e.atoms) {
      const auto element = mech.find_element(symbol);
      if (!element)
        fail(e.place.file, e.place.line, e.place.column,
             "species " + s.name + " holds element " + symbol + ", which ELEMENTS does not declare");
      // Atoms refer to elements by index, so mech.elements must keep its order from here on.
      s.atoms.push_back({*element, count});
      // Counts times kg/mol: two atoms of an element declared as D/2.014/ give 4.028e-3 kg/mol.
      s.molar_mass += count * mech.elements[*element].molar_mass;
    }
    if (s.atoms.empty()) fail(e.place.file, e.place.line, e.place.column, "species " + s.name + " has no atoms");
  }
}

std::size_t thermo_keyword_line(const std::string& file, const std::vector<Line>& lines, std::size_t i,
                                std::vector<ThermoEntry>& entries) {
  const auto ws = words(lines[i].text);
  // Word 0 is the keyword itself. ALL is accepted but does not change how the entries are read.
  for (std::size_t k = 1; k < ws.size(); ++k)
    if (upper(ws[k].text) != "ALL") fail(file, lines[i].number, ws[k].column, "unexpected '" + ws[k].text + "' after THERMO");
  return read_thermo(file, lines, i + 1, entries);
}

}  // namespace

Mechanism parse(const SourceText& input, const std::optional<SourceText>& thermo) {
  Mechanism mech;
  std::vector<ThermoEntry> entries;
  if (thermo) {
    const auto lines = split_lines(thermo->text);
    std::size_t i = 0;
    while (i < lines.size() && blank(lines[i].text)) ++i;
    // The file may start with its THERMO line or go straight to the temperatures.
    if (i < lines.size() && section_keyword(words(lines[i].text)[0].text) == "THERMO")
      thermo_keyword_line(thermo->name, lines, i, entries);
    else
      read_thermo(thermo->name, lines, i, entries);
  }
  const std::string& file = input.name;
  const auto lines = split_lines(input.text);
  // Stays set across lines, so a list of elements or species may run over many lines until END or
  // another keyword.
  Section section = Section::none;
  bool has_reactions = false;
  std::size_t i = 0;
  while (i < lines.size()) {
    const Line& line = lines[i];
    const auto ws = words(line.text);
    // THERMO and REACTIONS replace this with the index their reader returns, so the lines of the
    // block are not scanned again as words here.
    std::size_t next = i + 1;
    for (std::size_t k = 0; k < ws.size(); ++k) {
      // Tested before the current section, so a word such as SPEC switches section and cannot be
      // declared as a species.
      const std::string keyword = section_keyword(ws[k].text);
      if (keyword == "ELEMENTS") section = Section::elements;
      else if (keyword == "SPECIES") section = Section::species;
      else if (keyword == "THERMO") {
        if (k != 0) fail(file, line.number, ws[k].column, "THERMO must start its line");
        next = thermo_keyword_line(file, lines, i, entries);
        section = Section::none;
        break;
      } else if (keyword == "REACTIONS") {
        if (k != 0) fail(file, line.number, ws[k].column, "REACTIONS must start its line");
        if (has_reactions) fail(file, line.number, ws[k].column, "a second REACTIONS section");
        // Starts from the defaults, cal/mol and moles; of two words for the same quantity the
        // later one holds.
        Units units;
        for (std::size_t u = 1; u < ws.size(); ++u)
          if (!apply_unit_word(ws[u].text, units)) fail(file, line.number, ws[u].column, "unknown unit '" + ws[u].text + "'");
        has_reactions = true;
        next = read_reactions(file, lines, i + 1, units, mech);
        section = Section::none;
        break;
      } else if (upper(ws[k].text) == "END") section = Section::none;
      else if (section == Section::elements) add_element(file, line.number, ws[k], mech);
      else if (section == Section::species) add_species(file, line.number, ws[k], mech);
      else fail(file, line.number, ws[k].column, "'" + ws[k].text + "' outside any section");
    }
    i = next;
  }
  if (mech.elements.empty()) fail(file, 1, 1, "no ELEMENTS section");
  if (mech.species.empty()) fail(file, 1, 1, "no SPECIES section");
  // Waits for the end of the text, so THERMO may come before or after ELEMENTS and SPECIES.
  attach_thermo(entries, mech);
  check_balance(mech);
  check_duplicates(mech);
  return mech;
}

namespace {

SourceText load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // No line has been read yet, so the place holds the path with line and column 0.
  if (!in) throw ReadError(Place{path.string(), 0, 0}, "cannot open the file");
  std::ostringstream text;
  text << in.rdbuf();
  return {path.string(), text.str()};
}

}  // namespace

Mechanism read(const std::filesystem::path& input, const std::optional<std::filesystem::path>& thermo) {
  std::optional<SourceText> thermo_text;
  if (thermo) thermo_text = load(*thermo);
  return parse(load(input), thermo_text);
}

}  // namespace combustion::chemkin
