// kinsim run --out x.h5 read back with the HDF5 C API: the CSV table's
// values, bit for bit, with the columns' names and the table's units.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <string>
#include <vector>

#include "command_runner.hpp"
#include "written_file.hpp"

namespace {

using cli_test::example;
using cli_test::fresh_dir;
using cli_test::kinsim;

// Reads a whole dataset as doubles and sets dims to its extent. The buffer is sized from the total
// point count, so one call serves both the one-dimensional t and the two-dimensional y, the latter
// in row-major order. A failed read marks the test failed and goes on, so the handles are still
// closed.
std::vector<double> read_doubles(hid_t file, const char* name, std::vector<hsize_t>& dims) {
  const hid_t d = H5Dopen2(file, name, H5P_DEFAULT);
  const hid_t space = H5Dget_space(d);
  // The rank has to be known first: the next call writes one length per dimension into dims.
  dims.assign(static_cast<std::size_t>(H5Sget_simple_extent_ndims(space)), 0);
  H5Sget_simple_extent_dims(space, dims.data(), nullptr);
  std::vector<double> v(static_cast<std::size_t>(H5Sget_simple_extent_npoints(space)));
  EXPECT_GE(H5Dread(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data()), 0) << name;
  H5Sclose(space);
  H5Dclose(d);
  return v;
}

// Reads a dataset of variable-length strings, using the dataset's own type as the type in memory.
std::vector<std::string> read_strings(hid_t file, const char* name) {
  const hid_t d = H5Dopen2(file, name, H5P_DEFAULT);
  const hid_t type = H5Dget_type(d);
  const hid_t space = H5Dget_space(d);
  std::vector<char*> raw(static_cast<std::size_t>(H5Sget_simple_extent_npoints(space)));
  EXPECT_GE(H5Dread(d, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, raw.data()), 0) << name;
  // The strings are copied here because the next call frees the characters that raw points to.
  std::vector<std::string> out(raw.begin(), raw.end());
  H5Dvlen_reclaim(type, space, H5P_DEFAULT, raw.data());
  H5Sclose(space);
  H5Tclose(type);
  H5Dclose(d);
  return out;
}

std::string read_attribute(hid_t file, const char* name) {
  const hid_t a = H5Aopen(file, name, H5P_DEFAULT);
  const hid_t type = H5Aget_type(a);
  char* text = nullptr;
  // The read stores a pointer to memory that HDF5 allocated, hence the address of text and the
  // release through H5free_memory.
  H5Aread(a, type, &text);
  std::string out = text != nullptr ? text : "";
  H5free_memory(text);
  H5Tclose(type);
  H5Aclose(a);
  return out;
}

TEST(Hdf5Files, ARunHoldsTheCsvTablesBitsAndItsColumns) {
  const auto dir = fresh_dir("hdf5_run");
  const std::vector<std::string> args = {"run",  example("robertson"), "--to", "40", "--every", "0.5", "--species",
                                         "B,C", "--rtol",              "1e-8", "--out"};
  // Two runs that differ in the output name alone, so the tables can be compared bit for bit.
  for (const char* out : {"r.csv", "r.h5"}) {
    auto with = args;
    with.push_back(out);
    const auto o = kinsim(dir, with);
    ASSERT_EQ(o.status, 0) << o.err;
  }
  const cli_test::CsvTable csv = cli_test::read_csv(cli_test::slurp(dir / "r.csv"));
  const hid_t file = H5Fopen((dir / "r.h5").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  std::vector<hsize_t> t_dims, y_dims;
  const std::vector<double> t = read_doubles(file, "t", t_dims), y = read_doubles(file, "y", y_dims);
  EXPECT_EQ(read_strings(file, "species"), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(y_dims, (std::vector<hsize_t>{csv.rows.size(), 2}));
  ASSERT_EQ(t.size(), csv.rows.size());
  for (std::size_t r = 0; r < csv.rows.size(); ++r) {
    EXPECT_TRUE(cli_test::same_bits(t[r], csv.number(r, 0))) << r;
    // y holds two species per row: for r = 3, c = 1 the value is y[7], and it belongs to CSV
    // column 2 because column 0 is the time.
    for (std::size_t c = 0; c < 2; ++c) EXPECT_TRUE(cli_test::same_bits(y[r * 2 + c], csv.number(r, c + 1))) << r;
  }
  EXPECT_EQ(read_attribute(file, "units"), "molecules cm-3 (as the file gives them)");
  EXPECT_NE(read_attribute(file, "settings").find("\"rtol\": 1e-08"), std::string::npos);
  H5Fclose(file);
}

}  // namespace
