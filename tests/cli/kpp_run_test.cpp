// kinsim run on KPP's model files as written: fixed species in the table,
// the columns #LOOKAT chooses, #MONITOR in the summary, mixing ratios from
// the air density (--units, --air).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command_runner.hpp"

namespace {

using cli_test::fresh_dir;
using cli_test::kinsim;
using cli_test::write;
namespace fs = std::filesystem;

// Cuts text at each separator. Empty fields in the middle are kept, but a separator at the very
// end adds none: "a\nb\n" gives two lines, and an empty text gives an empty list.
std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t at = text.find(by, start);
    // Without a further separator, at is npos, and substr cuts the oversized length down to what
    // is left.
    out.push_back(text.substr(start, at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return out;
}

// The whole field has to be a number: an empty field or trailing characters fail the test. A field
// that cannot be parsed at all comes back as NaN. The conversion gives the nearest double, which
// the bit comparisons rely on.
double number(const std::string& field) {
  double v = std::nan("");
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  EXPECT_TRUE(ec == std::errc() && end == field.data() + field.size()) << field;
  return v;
}

// A + M -> B, B + O2 -> A: A + B is kept (2.5e10), M and O2 are held.
constexpr double AIR = 2.5e19;
constexpr double O2 = 5.123456789012345e18;  // every digit of it must survive
// With M and O2 held, both reactions are first order: A is lost at 1e-20 * 2.5e19 = 0.25 per
// second and B at about 0.51 per second. A run of two seconds therefore changes A visibly. There
// is no #LOOKAT or #MONITOR here, so the tests can append their own.
const std::string HELD =
    "#DEFVAR\nA = IGNORE ;\nB = IGNORE ;\n#DEFFIX\nM = IGNORE ;\nO2 = IGNORE ;\n"
    "#EQUATIONS\n<R1> A + M = B : 1e-20 ;\n<R2> B + O2 = A : 1e-19 ;\n"
    "#INITVALUES\nA = 2.5e10 ;\nM = 2.5e19 ;\nO2 = 5.123456789012345e18 ;\n";

// The table's column `name`, each row's number.
std::vector<double> column(const std::string& table, const std::string& name) {
  // Leading lines that start with # are passed over, so the same helper reads tables with and
  // without the units line.
  const auto rows = split(table, '\n');
  std::size_t first = 0;
  while (first < rows.size() && rows[first].starts_with("#")) ++first;
  EXPECT_LT(first, rows.size());
  // EXPECT_LT does not end the function, so this return keeps the code below from indexing past
  // the rows.
  if (first >= rows.size()) return {};
  const auto header = split(rows[first], ',');
  std::size_t c = 0;
  while (c < header.size() && header[c] != name) ++c;
  EXPECT_LT(c, header.size()) << name << " not in " << rows[first];
  std::vector<double> values;
  // A name that is not in the header has already failed above. The test on c then leaves the
  // result empty instead of reading a field that does not exist.
  for (std::size_t r = first + 1; r < rows.size() && c < header.size(); ++r) values.push_back(number(split(rows[r], ',')[c]));
  return values;
}

TEST(KppRun, AFixedSpeciesColumnIsItsValueOnEveryRow) {
  struct Case {
    const char* what;
    std::string lookat;  // appended to the file
    std::vector<std::string> args;
    std::string header;
    std::string fixed;
    double value;
  };
  // The order of names in --species is the order of the columns, and --species replaces what
  // #LOOKAT chose. The value given to --init is 200 above 1e18, where neighbouring doubles are 128
  // apart, so a table rounded to 15 digits would lose it.
  const std::vector<Case> cases = {
      {"--species names it", "", {"--species", "O2,A"}, "time,O2,A", "O2", O2},
      {"#LOOKAT names it", "#LOOKAT A; M;\n", {}, "time,A,M", "M", AIR},
      {"--species before #LOOKAT", "#LOOKAT A; M;\n", {"--species", "M,B"}, "time,M,B", "M", AIR},
      {"--init sets it", "", {"--species", "A,O2", "--init", "O2=1.0000000000000002e18"}, "time,A,O2", "O2",
       1.0000000000000002e18},
      {"#LOOKATALL: every species, the fixed ones too", "#LOOKATALL\n", {}, "time,A,B,M,O2", "M", AIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto dir = fresh_dir("kpp_fixed_column");
    write(dir / "held.eqn", HELD + c.lookat);
    std::vector<std::string> args = {"run", "held.eqn", "--to", "2", "--every", "0.25"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto o = kinsim(dir, args);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(split(o.out, '\n').front(), c.header);
    if (c.fixed.empty()) continue;
    const auto values = column(o.out, c.fixed);
    // From 0 to 2 in steps of 0.25 makes nine rows.
    ASSERT_EQ(values.size(), 9u);
    // Bits are compared because a held value must pass through the run and the printed table
    // without any rounding.
    for (double v : values) EXPECT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(c.value)) << v;
  }
}

// O2 is monitored although it is fixed and not among the table's columns, so the summary does not
// depend on --species.
TEST(KppRun, MonitoredSpeciesAreInTheSummaryAtTheLastRow) {
  const auto dir = fresh_dir("kpp_monitor");
  write(dir / "held.eqn", HELD + "#MONITOR B; O2;\n");
  const auto o = kinsim(dir, {"run", "held.eqn", "--to", "2", "--species", "B"});
  ASSERT_EQ(o.status, 0) << o.err;
  const double b = column(o.out, "B").back();
  const std::string line = "monitored    B = ";
  const auto at = o.err.find(line);
  ASSERT_NE(at, std::string::npos) << o.err;
  // The summary prints ten significant digits, so it can agree with the table to about 1e-9 and no
  // better. stod stops at the text that follows the number.
  EXPECT_NEAR(std::stod(o.err.substr(at + line.size())), b, 1e-9 * b);
  EXPECT_NE(o.err.find(" at t = 2\n", at), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("monitored    O2 = 5.123456789e+18 at t = 2\n"), std::string::npos) << o.err;
}

// Mixing ratios: a value over the air density, times 1e9 (ppb) or 1e6
// (ppm). A starts at 2.5e10 of 2.5e19 (1 ppb) and A + B stays 2.5e10.
TEST(KppRun, UnitsGiveMixingRatiosOfTheAirDensity) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> args;
    std::string comment;
    double a0, o2, total;  // at t0: A, O2; A + B on every row
  };
  const std::string with_air = "#DEFVAR\nA = IGNORE ;\nB = IGNORE ;\n#DEFFIX\nAIR = IGNORE ;\nO2 = IGNORE ;\n"
                               "#EQUATIONS\nA + AIR = B : 1e-20 ;\nB + O2 = A : 1e-19 ;\n"
                               "#INITVALUES\nA = 2.5e10 ;\nAIR = 1e19 ;\nO2 = 5.123456789012345e18 ;\n";
  // O2 over M in ppb is 5.123456789012345e18 / 2.5e19 * 1e9 = 204938271.56. Giving --air 5e19
  // doubles the density and so halves the figures, even though the file has a fixed M. In the last
  // case AIR takes the place of M: 2.5e10 / 1e19 * 1e6 = 2.5e-3.
  const std::vector<Case> cases = {
      {"ppb of M", HELD, {"--units", "ppb"}, "# units: ppb (air 2.5e+19 molecules cm-3)", 1.0, 204938271.5604938, 1.0},
      {"ppm of M", HELD, {"--units", "ppm"}, "# units: ppm (air 2.5e+19 molecules cm-3)", 1e-3, 204938.2715604938,
       1e-3},
      {"ppb of --air over M", HELD, {"--units", "ppb", "--air", "5e19"}, "# units: ppb (air 5e+19 molecules cm-3)",
       0.5, 102469135.7802469, 0.5},
      {"ppm of AIR", with_air, {"--units=ppm"}, "# units: ppm (air 1e+19 molecules cm-3)", 2.5e-3,
       512345.6789012345, 2.5e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto dir = fresh_dir("kpp_units");
    write(dir / "m.eqn", c.file);
    std::vector<std::string> args = {"run", "m.eqn", "--to", "2", "--every", "0.5", "--species", "A,B,O2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto o = kinsim(dir, args);
    ASSERT_EQ(o.status, 0) << o.err;
    const auto rows = split(o.out, '\n');
    ASSERT_GE(rows.size(), 2u);
    // The units line comes before the header, which moves the header to the second line.
    EXPECT_EQ(rows[0], c.comment);
    EXPECT_EQ(rows[1], "time,A,B,O2");
    const auto a = column(o.out, "A"), b = column(o.out, "B"), o2 = column(o.out, "O2");
    ASSERT_EQ(a.size(), 5u);
    EXPECT_NEAR(a[0], c.a0, 1e-15 * c.a0);
    EXPECT_EQ(b[0], 0.0);
    EXPECT_LT(a.back(), 0.99 * c.a0);  // it reacted
    for (std::size_t r = 0; r < a.size(); ++r) {
      // O2 is fixed, so its ratio is the same on all rows, with room for the rounding of the
      // conversion alone.
      EXPECT_NEAR(o2[r], c.o2, 1e-15 * c.o2);
      // Both reactions turn one of A and B into the other, so the sum stays put while A falls.
      EXPECT_NEAR(a[r] + b[r], c.total, 1e-9 * c.total);
    }
    // The first nine characters, "# units: ", are cut off; the rest of the line has to appear word
    // for word in the summary.
    EXPECT_NE(o.err.find("table units  " + c.comment.substr(9) + ", time in seconds\n"), std::string::npos) << o.err;
  }
}

TEST(KppRun, TheDefaultTableSaysNoUnitsAndTheSummaryNamesThem) {
  const auto dir = fresh_dir("kpp_default_units");
  write(dir / "held.eqn", HELD);
  const auto o = kinsim(dir, {"run", "held.eqn", "--to", "1", "--every", "1"});
  ASSERT_EQ(o.status, 0) << o.err;
  // Without --units no comment line is written, and the header is the first line of the table.
  EXPECT_EQ(split(o.out, '\n').front(), "time,A,B");
  EXPECT_EQ(split(o.out, '\n')[1], "0,2.5e+10,0");
  EXPECT_NE(o.err.find("table units  molecules cm-3 (as the file gives them), time in seconds\n"), std::string::npos)
      << o.err;
}

TEST(KppRun, UnitsWithoutAnAirDensityAreRefusedAndCreateNothing) {
  const std::string no_air = "#EQUATIONS\nA = B : 1 ;\n#INITVALUES\nA = 1 ;\n";
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> args;
    std::string message;
  };
  // In the second case M exists but varies, as nothing puts it under #DEFFIX, so it cannot serve
  // as the air density. A density of zero is refused because the ratios divide by it.
  const std::vector<Case> cases = {
      {"no M, no AIR, no --air", no_air, {"--units", "ppb"},
       "kinsim: --units ppb needs the air density: give --air N (molecules cm-3) or a fixed species M or AIR\n"},
      {"M is not fixed", "#EQUATIONS\nA + M = B : 1 ;\n#INITVALUES\nA = 1 ;\nM = 1e19 ;\n", {"--units", "ppm"},
       "kinsim: --units ppm needs the air density: give --air N (molecules cm-3) or a fixed species M or AIR\n"},
      {"a zero air density", no_air, {"--units", "ppm", "--air", "0"},
       "kinsim: --units ppm: the air density must be positive and finite, found 0\n"},
      {"--air without --units", no_air, {"--air", "1e19"}, "kinsim: --air is only used with --units\n"},
      {"units unknown", no_air, {"--units", "ppt"}, "kinsim: --units: 'ppt' is not ppb or ppm\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto dir = fresh_dir("kpp_units_refused");
    write(dir / "m.eqn", c.file);
    std::vector<std::string> args = {"run", "m.eqn", "--to", "1", "--out", "t.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto o = kinsim(dir, args);
    EXPECT_EQ(o.status, 2);
    // Only the start is compared, so further text may follow the message.
    EXPECT_TRUE(o.err.starts_with(c.message)) << o.err;
    // The refusal has to come before the output is opened, since no t.csv may be left behind.
    EXPECT_FALSE(fs::exists(dir / "t.csv"));
  }
}

}  // namespace
