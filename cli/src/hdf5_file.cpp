// HDF5 files (Debian's libhdf5, C interface), made in memory by the core
// driver and written whole into the stream the command locked.
//
// A sweep, laid out as h5py reads it:
//   datasets  t (times), y (cases x times x species, NaN where a case did
//             not reach a row), species, status, message (strings),
//             t_reached, rows, stats/<name> (int64), cases/<column>
//   root attributes  mechanism (the main file's text), mechanism_files
//             (every file read, JSON), mechanism_name,
//             mechanism_sha256, settings (JSON), kinsim_version
// A run: t, y (times x columns, in the table's units), species (the
// columns' names); attributes units, mechanism_name, mechanism_sha256,
// settings, kinsim_version.
// Strings are variable-length UTF-8, as h5py writes them.
#include <hdf5.h>

#include <cstdint>
#include <functional>

#include "format_writers.hpp"

namespace cli {
namespace {

// Closes an HDF5 handle when it goes out of scope.
class Handle {
 public:
  Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  Handle(Handle&& other) noexcept : id_(other.id_), close_(other.close_) { other.id_ = -1; }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (id_ >= 0) close_(id_);
  }
  hid_t get() const { return id_; }
  bool ok() const { return id_ >= 0; }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

Handle utf8_string_type() {
  Handle t(H5Tcopy(H5T_C_S1), H5Tclose);
  if (t.ok()) {
    H5Tset_size(t.get(), H5T_VARIABLE);
    H5Tset_cset(t.get(), H5T_CSET_UTF8);
  }
  return t;
}

bool attribute(hid_t where, const char* name, const std::string& text) {
  Handle type = utf8_string_type();
  Handle space(H5Screate(H5S_SCALAR), H5Sclose);
  Handle a(H5Acreate2(where, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  const char* p = text.c_str();
  return a.ok() && H5Awrite(a.get(), type.get(), &p) >= 0;
}

bool dataset(hid_t where, const char* name, hid_t file_type, hid_t memory_type, std::span<const hsize_t> dims,
             const void* data) {
  Handle space(H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr), H5Sclose);
  Handle d(H5Dcreate2(where, name, file_type, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Dclose);
  return d.ok() && H5Dwrite(d.get(), memory_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data) >= 0;
}

bool doubles(hid_t where, const char* name, std::span<const double> values, std::vector<hsize_t> dims) {
  return dataset(where, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, dims, values.data());
}

bool int64s(hid_t where, const char* name, const std::vector<std::int64_t>& values) {
  const hsize_t dims[] = {values.size()};
  return dataset(where, name, H5T_STD_I64LE, H5T_NATIVE_INT64, dims, values.data());
}

bool strings(hid_t where, const char* name, const std::vector<std::string>& values) {
  std::vector<const char*> pointers;
  for (const std::string& s : values) pointers.push_back(s.c_str());
  Handle type = utf8_string_type();
  const hsize_t dims[] = {values.size()};
  return dataset(where, name, type.get(), type.get(), dims, pointers.data());
}

// Every dataset and attribute of a sweep's file.
bool fill_sweep(hid_t f, const SweepData& d) {
  const std::size_t cases = d.cases();
  bool ok = attribute(f, "mechanism", d.mechanism_text) && attribute(f, "mechanism_name", d.mechanism_name) &&
            attribute(f, "mechanism_sha256", d.mechanism_sha256) &&
            attribute(f, "mechanism_files", d.mechanism_sources) && attribute(f, "settings", d.settings_json) &&
            attribute(f, "kinsim_version", d.version);
  // Every species, whatever the CSV's --species choice.
  ok = ok && doubles(f, "t", d.times, {d.times.size()}) &&
       doubles(f, "y", d.states, {cases, d.times.size(), d.species.size()});
  ok = ok && strings(f, "species", d.species) && strings(f, "status", d.status) && strings(f, "message", d.message) &&
       doubles(f, "t_reached", d.t_reached, {cases}) && int64s(f, "rows", d.rows);

  Handle stats(H5Gcreate2(f, "stats", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
  ok = ok && stats.ok();
  for (std::size_t s = 0; s < STAT_NAMES.size(); ++s) {
    std::vector<std::int64_t> values;
    for (const CaseStats& c : d.stats) values.push_back(c[s]);
    ok = ok && int64s(stats.get(), STAT_NAMES[s], values);
  }
  Handle columns(H5Gcreate2(f, "cases", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
  ok = ok && columns.ok();
  for (const CaseColumn& c : d.columns) ok = ok && doubles(columns.get(), c.name.c_str(), c.values, {cases});
  return ok;
}

bool fill_run(hid_t f, const RunFile& run, const HeldRun& rows) {
  std::vector<std::string> names;
  for (const TableColumn& c : run.columns) names.push_back(c.name);
  // A table of rates (--rates, --budget): the same units per second.
  const std::string units = units_text(run.units) + (run.quantity.empty() ? "" : " per second");
  return attribute(f, "units", units) && (run.quantity.empty() || attribute(f, "quantity", run.quantity)) &&
         attribute(f, "mechanism_name", run.mechanism_name) &&
         attribute(f, "mechanism_sha256", run.mechanism_sha256) && attribute(f, "settings", run.settings_json) &&
         attribute(f, "kinsim_version", run.version) && doubles(f, "t", rows.times, {rows.times.size()}) &&
         doubles(f, "y", rows.values, {rows.times.size(), names.size()}) && strings(f, "species", names);
}

// Makes the file in memory with fill, then writes its image into out.
std::string write_file(std::FILE* out, const std::string& path, const std::function<bool(hid_t)>& fill) {
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // failures are reported here, not printed by the library
  const std::string failed = "cannot write " + path + " (HDF5)";
  // The core driver without a backing store: the file lives in memory only.
  Handle access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
  if (!access.ok() || H5Pset_fapl_core(access.get(), 1 << 20, 0) < 0) return failed;
  Handle file(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access.get()), H5Fclose);
  if (!file.ok()) return failed;
  if (!fill(file.get()) || H5Fflush(file.get(), H5F_SCOPE_GLOBAL) < 0) return failed;
  const ssize_t size = H5Fget_file_image(file.get(), nullptr, 0);
  if (size <= 0) return failed;
  std::vector<char> image(static_cast<std::size_t>(size));
  if (H5Fget_file_image(file.get(), image.data(), image.size()) != size) return failed;
  return write_image(out, path, image.data(), image.size());
}

std::string write_run(std::FILE* out, const std::string& path, const RunFile& run, const HeldRun& rows) {
  return write_file(out, path, [&](hid_t f) { return fill_run(f, run, rows); });
}

}  // namespace

bool hdf5_available() { return true; }

std::unique_ptr<RunWriter> hdf5_run(std::FILE* file, const std::string& path, const RunFile& run, std::string&) {
  return held_run(file, path, run, write_run);
}

std::string hdf5_sweep(std::FILE* file, const std::string& path, const SweepData& data) {
  return write_file(file, path, [&](hid_t f) { return fill_sweep(f, data); });
}

}  // namespace cli
