/*
 * Reads fixed-column thermo entries and recognises the keywords that separate sections.
 * read_thermo settles the default temperatures, collects four lines at a time and passes them to
 * entry, which cuts the fields out by column through temperature and coefficient. Positions are
 * zero-based offsets in the code and one-based columns in the messages. read_thermo and the parser
 * of the whole input share section_keyword, so both agree on where a section starts.
 */
#include "thermo_section.hpp"

#include <cmath>

namespace combustion::chemkin::detail {

// Accepts a prefix of a keyword from four letters up, in either case: "reac" and "REACT" give
// REACTIONS, while "ELE" is too short and "THERMOS" too long.
std::string section_keyword(const std::string& word) {
  const std::string up = upper(word);
  for (const char* keyword : {"ELEMENTS", "SPECIES", "THERMO", "REACTIONS"}) {
    const std::string full = keyword;
    if (up.size() >= 4 && full.compare(0, up.size(), up) == 0) return full;
  }
  return {};
}

namespace {

double coefficient(const std::string& file, const Line& line, std::size_t k) {
  // Fields are 15 wide: k = 2 starts at offset 30, which is columns 31-45.
  const std::string text = field(line.text, 15 * k, 15);
  const auto value = number(text);
  if (!value)
    fail(file, line.number, static_cast<int>(15 * k) + 1,
         "coefficient " + std::to_string(k + 1) + " of this line is not a number in columns " +
             std::to_string(15 * k + 1) + "-" + std::to_string(15 * k + 15) + ": '" + text + "'");
  return *value;
}

void expect_line_number(const std::string& file, const Line& line, char digit) {
  // Column 80 carries the line's number within the entry; some files leave it out.
  if (line.text.size() >= 80 && line.text[79] != ' ' && line.text[79] != digit)
    fail(file, line.number, 80, std::string("thermo entry line ") + digit + " expected ('" + digit +
                                    "' in column 80), found '" + line.text[79] + "'");
}

// An empty field is not an error: it takes the fallback, which entry fills from the common
// temperatures.
double temperature(const std::string& file, const Line& line, std::size_t first, std::size_t width,
                   double fallback, const char* what) {
  const std::string text = field(line.text, first, width);
  if (text.empty()) return fallback;
  const auto value = number(text);
  if (!value || !(*value > 0))
    fail(file, line.number, static_cast<int>(first) + 1,
         std::string(what) + " temperature (columns " + std::to_string(first + 1) + "-" +
             std::to_string(first + width) + ") is not a positive number: '" + text + "'");
  return *value;
}

// four must point at four lines; common is ordered low, middle, high, which is why t_mid takes
// common[1] and t_high common[2].
ThermoEntry entry(const std::string& file, const Line* four, const double common[3]) {
  const Line& head = four[0];
  ThermoEntry e;
  // The first word in columns 1-18 is the name; other text there is ignored.
  e.name = words(field(head.text, 0, 18)).at(0).text;
  e.place = {file, head.number, static_cast<int>(head.text.find_first_not_of(" \t")) + 1};
  // Four element fields of five columns from column 25, a fifth from column 74.
  auto add_atoms = [&](std::size_t first) {
    // Two columns of symbol, then three of count: "H   4" gives H and 4.
    const std::string symbol = upper(field(head.text, first, 2));
    const std::string count_text = field(head.text, first + 2, 3);
    if (symbol.empty() || symbol == "0" || symbol == "00") return;
    const auto count = count_text.empty() ? std::optional<double>(0) : number(count_text);
    if (!count || *count < 0)
      fail(file, head.number, static_cast<int>(first) + 3,
           "the count of element " + symbol + " is not a number: '" + count_text + "'");
    // Zero counts are dropped, so an entry with no other counts ends with an empty atoms list,
    // which attach_thermo refuses.
    if (*count != 0) e.atoms.emplace_back(symbol, *count);
  };
  for (std::size_t k = 0; k < 4; ++k) add_atoms(24 + 5 * k);
  if (head.text.size() > 74) add_atoms(73);
  e.thermo.t_low = temperature(file, head, 45, 10, common[0], "the low");
  e.thermo.t_high = temperature(file, head, 55, 10, common[2], "the high");
  // Only eight wide, columns 66-73, because the fifth element field starts at column 74.
  e.thermo.t_mid = temperature(file, head, 65, 8, common[1], "the common");
  if (!(e.thermo.t_low < e.thermo.t_mid && e.thermo.t_mid < e.thermo.t_high))
    fail(file, head.number, 46, "temperatures out of order: low " + std::to_string(e.thermo.t_low) +
                                    ", common " + std::to_string(e.thermo.t_mid) + ", high " +
                                    std::to_string(e.thermo.t_high));
  // Checked before the coefficients are read, so a misplaced line is reported as such and its
  // numbers don't land in the wrong places.
  expect_line_number(file, four[1], '2');
  expect_line_number(file, four[2], '3');
  expect_line_number(file, four[3], '4');
  // Line 2: high a1..a5; line 3: high a6, a7, low a1..a3; line 4: low a4..a7.
  for (std::size_t k = 0; k < 5; ++k) e.thermo.high[k] = coefficient(file, four[1], k);
  e.thermo.high[5] = coefficient(file, four[2], 0);
  e.thermo.high[6] = coefficient(file, four[2], 1);
  for (std::size_t k = 0; k < 3; ++k) e.thermo.low[k] = coefficient(file, four[2], k + 2);
  for (std::size_t k = 0; k < 4; ++k) e.thermo.low[k + 3] = coefficient(file, four[3], k);
  return e;
}

}  // namespace

std::size_t read_thermo(const std::string& file, const std::vector<Line>& lines, std::size_t first,
                        std::vector<ThermoEntry>& entries) {
  // Low, middle and high in K, used when the section has no temperatures line.
  double common[3] = {300, 1000, 5000};
  std::size_t i = first;
  auto skip_blank = [&] {
    while (i < lines.size() && blank(lines[i].text)) ++i;
  };
  skip_blank();
  if (i < lines.size()) {
    const auto ws = words(lines[i].text);
    // Only a line of exactly three numbers is the temperatures line; otherwise i stays put and the
    // loop below reads the line as an entry.
    bool all_numbers = ws.size() == 3;
    for (const auto& w : ws) all_numbers = all_numbers && number(w.text).has_value();
    if (all_numbers) {
      for (int k = 0; k < 3; ++k) common[k] = *number(ws[static_cast<std::size_t>(k)].text);
      ++i;
    }
  }
  for (;;) {
    skip_blank();
    if (i == lines.size()) return i;
    const auto ws = words(lines[i].text);
    if (upper(ws[0].text) == "END") return i + 1;
    // A line of 80 columns or more is taken as an entry even if its species name looks like a
    // keyword. Returning i, not i + 1, leaves the keyword line for the caller to handle.
    if (!section_keyword(ws[0].text).empty() && lines[i].text.size() < 80) return i;
    Line four[4] = {lines[i], {}, {}, {}};
    for (int k = 1; k < 4; ++k) {
      // Between the lines of an entry only empty lines are skipped; a line of blanks counts as one
      // of the four.
      ++i;
      while (i < lines.size() && blank(lines[i].text) && lines[i].text.empty()) ++i;
      if (i == lines.size())
        fail(file, four[0].number, 1, "the thermo entry of " + ws[0].text + " ends after " + std::to_string(k) +
                                          " of its 4 lines");
      four[k] = lines[i];
    }
    ++i;
    entries.push_back(entry(file, four, common));
  }
}

}  // namespace combustion::chemkin::detail
