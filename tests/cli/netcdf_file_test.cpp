// netCDF files read back with the netCDF C API: every value the same bits
// as the CSV table of the same run, and the CF layout (dimensions, units,
// attributes) that atmospheric models and xarray read.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstddef>
#include <string>
#include <vector>

#include "command_runner.hpp"
#include "sha256.hpp"
#include "written_file.hpp"

namespace {

using cli_test::example;
using cli_test::fresh_dir;
using cli_test::kinsim;

// An open netCDF file, closed at the end of the scope.
class NetcdfFile {
 public:
  explicit NetcdfFile(const std::string& path) { ok_ = nc_open(path.c_str(), NC_NOWRITE, &nc_) == NC_NOERR; }
  ~NetcdfFile() {
    if (ok_) nc_close(nc_);
  }
  NetcdfFile(const NetcdfFile&) = delete;
  NetcdfFile& operator=(const NetcdfFile&) = delete;
  bool ok() const { return ok_; }

  int var(const std::string& name) const {
    int id = -1;
    EXPECT_EQ(nc_inq_varid(nc_, name.c_str(), &id), NC_NOERR) << name;
    return id;
  }
  std::vector<std::string> dims(const std::string& name) const {
    const int id = var(name);
    int n = 0, ids[NC_MAX_VAR_DIMS];
    nc_inq_varndims(nc_, id, &n);
    nc_inq_vardimid(nc_, id, ids);
    std::vector<std::string> names;
    for (int d = 0; d < n; ++d) {
      char text[NC_MAX_NAME + 1];
      nc_inq_dimname(nc_, ids[d], text);
      names.emplace_back(text);
    }
    return names;
  }
  std::size_t size(const std::string& name) const {
    std::size_t total = 1;
    for (const std::string& d : dims(name)) {
      int id = -1;
      std::size_t length = 0;
      nc_inq_dimid(nc_, d.c_str(), &id);
      nc_inq_dimlen(nc_, id, &length);
      total *= length;
    }
    return total;
  }
  std::vector<double> doubles(const std::string& name) const {
    std::vector<double> v(size(name));
    EXPECT_EQ(nc_get_var_double(nc_, var(name), v.data()), NC_NOERR) << name;
    return v;
  }
  std::vector<std::string> strings(const std::string& name) const {
    std::vector<char*> raw(size(name));
    EXPECT_EQ(nc_get_var_string(nc_, var(name), raw.data()), NC_NOERR) << name;
    std::vector<std::string> out(raw.begin(), raw.end());
    nc_free_string(raw.size(), raw.data());
    return out;
  }
  // A text attribute of a variable ("" for the file's own).
  std::string text(const std::string& variable, const std::string& name) const {
    const int id = variable.empty() ? NC_GLOBAL : var(variable);
    std::size_t length = 0;
    if (nc_inq_attlen(nc_, id, name.c_str(), &length) != NC_NOERR) return "<no " + name + ">";
    std::string out(length, '\0');
    nc_get_att_text(nc_, id, name.c_str(), out.data());
    return out;
  }

 private:
  int nc_ = -1;
  bool ok_ = false;
};

TEST(NetcdfFiles, ARunHoldsTheCsvTablesBitsWithUnitsAndSettings) {
  const auto dir = fresh_dir("netcdf_run");
  std::vector<std::string> args = {"run",     example("robertson"), "--to",    "40",    "--log",  "3", "--first",
                                   "1e-3",    "--species",          "C,A",     "--units", "ppb",  "--air", "2.5e19",
                                   "--rtol",  "1e-9",               "--out"};
  auto o = kinsim(dir, [&] { auto a = args; a.push_back("r.csv"); return a; }());
  ASSERT_EQ(o.status, 0) << o.err;
  o = kinsim(dir, [&] { auto a = args; a.push_back("r.nc"); return a; }());
  ASSERT_EQ(o.status, 0) << o.err;
  const cli_test::CsvTable csv = cli_test::read_csv(cli_test::slurp(dir / "r.csv"));
  const NetcdfFile nc((dir / "r.nc").string());
  ASSERT_TRUE(nc.ok());

  EXPECT_EQ(nc.strings("species"), (std::vector<std::string>{"C", "A"}));
  EXPECT_EQ(nc.dims("concentration"), (std::vector<std::string>{"time", "species"}));
  const std::vector<double> time = nc.doubles("time"), y = nc.doubles("concentration");
  ASSERT_EQ(time.size(), csv.rows.size());
  ASSERT_EQ(y.size(), csv.rows.size() * 2);
  for (std::size_t r = 0; r < csv.rows.size(); ++r) {
    EXPECT_TRUE(cli_test::same_bits(time[r], csv.number(r, 0))) << r;
    for (std::size_t c = 0; c < 2; ++c) EXPECT_TRUE(cli_test::same_bits(y[r * 2 + c], csv.number(r, 1 + c))) << r;
  }
  EXPECT_EQ(nc.text("time", "units"), "s");
  EXPECT_EQ(nc.text("concentration", "units"), "1e-9");
  EXPECT_EQ(nc.text("", "Conventions"), "CF-1.8");
  EXPECT_EQ(nc.text("", "mechanism_sha256"), cli::sha256_hex(cli_test::slurp(example("robertson"))));
  EXPECT_NE(nc.text("", "settings").find("\"rtol\": 1e-09"), std::string::npos) << nc.text("", "settings");
  EXPECT_EQ(nc.text("", "kinsim_version"), KINSIM_VERSION_TEXT);
}

TEST(NetcdfFiles, ABudgetBesideTheRunHoldsItsCsvTablesBitsPerSecond) {
  const auto dir = fresh_dir("netcdf_budget");
  std::vector<std::string> args = {"run", example("robertson"), "--to", "40", "--every", "10", "--budget", "B",
                                   "--units", "ppb", "--air", "2.5e19", "--out"};
  auto o = kinsim(dir, [&] { auto a = args; a.push_back("r.csv"); return a; }());
  ASSERT_EQ(o.status, 0) << o.err;
  o = kinsim(dir, [&] { auto a = args; a.push_back("r.nc"); return a; }());
  ASSERT_EQ(o.status, 0) << o.err;
  const cli_test::CsvTable csv = cli_test::read_csv(cli_test::slurp(dir / "r.budget-B.csv"));
  const NetcdfFile nc((dir / "r.budget-B.nc").string());
  ASSERT_TRUE(nc.ok());
  const std::vector<std::string> columns = nc.strings("species");
  ASSERT_FALSE(columns.empty());
  EXPECT_EQ(columns.back(), "net");
  const std::vector<double> y = nc.doubles("concentration");
  ASSERT_EQ(y.size(), csv.rows.size() * columns.size());
  for (std::size_t r = 0; r < csv.rows.size(); ++r)
    for (std::size_t c = 0; c < columns.size(); ++c)
      EXPECT_TRUE(cli_test::same_bits(y[r * columns.size() + c], csv.number(r, 1 + c))) << r;
  EXPECT_EQ(nc.text("concentration", "units"), "1e-9 s-1");
  EXPECT_EQ(nc.text("concentration", "long_name"), "budget of B: change of the mole fraction in air (ppb) per second");
}

TEST(NetcdfFiles, ASweepHoldsEveryCaseAsItsCsvTableDoesFailedOnesToo) {
  const auto dir = fresh_dir("netcdf_sweep");
  // No rate coefficient has a temperature below zero: case 0 fails.
  std::vector<std::string> args = {"sweep", example("no_no2_o3"), "--vary", "TEMP=-10:300:3", "--vary",
                                   "R1=4e-3:1.2e-2:2:log", "--to", "60", "--times", "1,60", "--out"};
  auto o = kinsim(dir, [&] { auto a = args; a.push_back("s.csv"); return a; }());
  ASSERT_EQ(o.status, 3) << o.err;
  o = kinsim(dir, [&] { auto a = args; a.push_back("s.nc"); return a; }());
  ASSERT_EQ(o.status, 3) << o.err;
  const cli_test::CsvTable csv = cli_test::read_csv(cli_test::slurp(dir / "s.csv"));
  const NetcdfFile nc((dir / "s.nc").string());
  ASSERT_TRUE(nc.ok());

  const std::vector<std::string> species = nc.strings("species");
  EXPECT_EQ(nc.dims("concentration"), (std::vector<std::string>{"case", "time", "species"}));
  const std::vector<double> y = nc.doubles("concentration"), temp = nc.doubles("TEMP"), rate = nc.doubles("rate:R1");
  const std::vector<std::string> status = nc.strings("status");
  const std::size_t times = 3, cases = 6;
  ASSERT_EQ(csv.rows.size(), cases * times);
  ASSERT_EQ(y.size(), cases * times * species.size());
  for (std::size_t r = 0; r < csv.rows.size(); ++r) {
    const std::size_t c = r / times;
    EXPECT_EQ(status[c], csv.rows[r][csv.column("status")]) << r;
    EXPECT_TRUE(cli_test::same_bits(temp[c], csv.number(r, csv.column("TEMP")))) << r;
    EXPECT_TRUE(cli_test::same_bits(rate[c], csv.number(r, csv.column("rate:R1")))) << r;
    for (std::size_t s = 0; s < species.size(); ++s)
      EXPECT_TRUE(cli_test::same_bits(y[r * species.size() + s], csv.number(r, csv.column(species[s]))))
          << "row " << r << " " << species[s];
  }
  EXPECT_EQ(status[0], "bad_argument");
  EXPECT_EQ(nc.text("concentration", "units"), "cm-3");
  EXPECT_EQ(nc.text("TEMP", "units"), "K");
  EXPECT_EQ(nc.text("", "Conventions"), "CF-1.8");
  EXPECT_EQ(nc.text("", "mechanism"), cli_test::slurp(example("no_no2_o3")));
  EXPECT_EQ("# settings " + nc.text("", "settings"), csv.comments.at(1));
}

// The settings name every output time: beyond 64 KiB for a long run, more
// than a compact attribute of the library's in-memory files holds.
TEST(NetcdfFiles, SettingsLongerThan64KibAreKeptWhole) {
  const auto dir = fresh_dir("netcdf_long_settings");
  const auto o = kinsim(dir, {"run", example("robertson"), "--to", "20000", "--every", "1", "--out", "long.nc"});
  ASSERT_EQ(o.status, 0) << o.err;
  const NetcdfFile nc((dir / "long.nc").string());
  ASSERT_TRUE(nc.ok());
  const std::string settings = nc.text("", "settings");
  EXPECT_GT(settings.size(), 65536u);
  EXPECT_NE(settings.find("19999, 20000]"), std::string::npos);
  EXPECT_EQ(nc.doubles("time").size(), 20001u);
}

}  // namespace
