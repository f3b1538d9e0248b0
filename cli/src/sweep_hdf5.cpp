#include "sweep_hdf5.hpp"

#include <hdf5.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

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

// Every dataset and attribute of the file.
bool fill(hid_t f, const SweepTable& table, const std::string& mechanism_text, const std::vector<SweepAxis>& axes,
          std::span<const double> times, const ensemble::EnsembleResult& result) {
  const std::size_t cases = result.outcomes.size();
  bool ok = attribute(f, "mechanism", mechanism_text) && attribute(f, "mechanism_name", table.mechanism_name) &&
            attribute(f, "mechanism_sha256", table.mechanism_sha256) &&
            attribute(f, "mechanism_files", table.mechanism_sources) && attribute(f, "settings", table.settings_json) &&
            attribute(f, "kinsim_version", table.version);

  // Every species, as in Python's file (the table's --species choice is for the CSV).
  ok = ok && doubles(f, "t", times, {times.size()}) &&
       doubles(f, "y", result.states, {cases, result.times, result.species});
  std::vector<std::string> species = table.all_species, status, message;
  std::vector<double> reached;
  std::vector<std::int64_t> rows;
  for (const ensemble::Outcome& o : result.outcomes) {
    status.push_back(ode::status_name(o.status));
    message.push_back(o.message);
    reached.push_back(o.t_reached);
    rows.push_back(static_cast<std::int64_t>(o.rows));
  }
  ok = ok && strings(f, "species", species) && strings(f, "status", status) && strings(f, "message", message) &&
       doubles(f, "t_reached", reached, {cases}) && int64s(f, "rows", rows);

  Handle stats(H5Gcreate2(f, "stats", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
  ok = ok && stats.ok();
  const struct {
    const char* name;
    long ode::Stats::*field;
  } STATS[] = {{"steps", &ode::Stats::steps},
               {"accepted", &ode::Stats::accepted},
               {"rejected", &ode::Stats::rejected},
               {"rhs_evals", &ode::Stats::rhs_evals},
               {"jac_evals", &ode::Stats::jac_evals},
               {"fd_jac_evals", &ode::Stats::fd_jac_evals},
               {"lu_decompositions", &ode::Stats::lu_decompositions}};
  for (const auto& s : STATS) {
    std::vector<std::int64_t> values;
    for (const ensemble::Outcome& o : result.outcomes) values.push_back(o.stats.*(s.field));
    ok = ok && int64s(stats.get(), s.name, values);
  }

  Handle columns(H5Gcreate2(f, "cases", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
  ok = ok && columns.ok();
  std::vector<std::vector<double>> values(axes.size(), std::vector<double>(cases));
  std::vector<double> one;
  for (std::size_t c = 0; c < cases; ++c) {
    grid_case(axes, c, one);
    for (std::size_t a = 0; a < axes.size(); ++a) values[a][c] = one[a];
  }
  for (std::size_t a = 0; a < axes.size(); ++a) ok = ok && doubles(columns.get(), axes[a].column.c_str(), values[a], {cases});
  return ok;
}


}  // namespace

bool hdf5_available() { return true; }

std::string write_sweep_hdf5(std::FILE* out, const std::string& path, const SweepTable& table,
                             const std::string& mechanism_text, const std::vector<SweepAxis>& axes,
                             std::span<const double> times, const ensemble::EnsembleResult& result) {
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // failures are reported here, not printed by the library
  const std::string failed = "cannot write " + path + " (HDF5)";
  // The core driver without a backing store: the file lives in memory only.
  Handle access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
  if (!access.ok() || H5Pset_fapl_core(access.get(), 1 << 20, 0) < 0) return failed;
  Handle file(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access.get()), H5Fclose);
  if (!file.ok()) return failed;
  if (!fill(file.get(), table, mechanism_text, axes, times, result) || H5Fflush(file.get(), H5F_SCOPE_GLOBAL) < 0)
    return failed;
  const ssize_t size = H5Fget_file_image(file.get(), nullptr, 0);
  if (size <= 0) return failed;
  std::vector<char> image(static_cast<std::size_t>(size));
  if (H5Fget_file_image(file.get(), image.data(), image.size()) != size) return failed;
  if (std::fwrite(image.data(), 1, image.size(), out) != image.size() || std::fflush(out) != 0)
    return "cannot write " + path + ": " + std::strerror(errno);
  return "";
}


}  // namespace cli
