// netCDF-4 files with the CF conventions (CF-1.8), as atmospheric models
// and xarray read them (Debian's libnetcdf, C interface). Made in a
// private temporary file and copied whole into the stream the command
// locked.
//
// A run: dimensions time and species; coordinate variables time (s) and
// species (strings); concentration(time, species) in the table's units
// (cm-3, or 1e-9 / 1e-6 for ppb / ppm).
// A sweep: dimensions case, time, species; concentration(case, time,
// species), NaN where a case did not reach a row; per case status and
// message (strings), t_reached (s), rows, the solver's statistics
// (stats_<name>) and each varied setting under its column's name (TEMP,
// init:NO, rate:R1, ...), NaN where a case leaves it to the shared settings.
// Global attributes: Conventions, title, source, and the provenance the
// other formats carry (mechanism_name, mechanism_sha256, settings,
// kinsim_version; a sweep's mechanism text too).
#include <netcdf.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <limits>

#include "format_writers.hpp"

namespace cli {
namespace {

constexpr double NOT_REACHED = std::numeric_limits<double>::quiet_NaN();

// The library's first refusal in this thread, for the message: every call
// goes through call().
thread_local int first_failure = NC_NOERR;
bool call(int status) {
  if (status != NC_NOERR && first_failure == NC_NOERR) first_failure = status;
  return status == NC_NOERR;
}

bool text_attribute(int nc, int var, const char* name, const std::string& text) {
  return call(nc_put_att_text(nc, var, name, text.size(), text.c_str()));
}

// A variable of the dimensions dims, with its units ("" for none) and long name.
bool variable(int nc, const char* name, nc_type type, std::vector<int> dims, const std::string& units,
              const std::string& long_name, int& id) {
  if (!call(nc_def_var(nc, name, type, static_cast<int>(dims.size()), dims.data(), &id))) return false;
  return (units.empty() || text_attribute(nc, id, "units", units)) && text_attribute(nc, id, "long_name", long_name);
}

bool put_strings(int nc, int var, const std::vector<std::string>& values) {
  std::vector<const char*> pointers;
  for (const std::string& s : values) pointers.push_back(s.c_str());
  return call(nc_put_var_string(nc, var, pointers.data()));
}

// The units attribute of concentrations in the table's units.
std::string concentration_units(const std::optional<TableUnits>& units) {
  if (!units) return "cm-3";
  return units->name == "ppb" ? "1e-9" : "1e-6";
}

bool global_attributes(int nc, const std::string& title, const std::string& name, const std::string& sha256,
                       const std::string& settings, const std::string& version) {
  return text_attribute(nc, NC_GLOBAL, "Conventions", "CF-1.8") && text_attribute(nc, NC_GLOBAL, "title", title) &&
         text_attribute(nc, NC_GLOBAL, "source", "kinsim " + version) &&
         text_attribute(nc, NC_GLOBAL, "mechanism_name", name) &&
         text_attribute(nc, NC_GLOBAL, "mechanism_sha256", sha256) &&
         text_attribute(nc, NC_GLOBAL, "settings", settings) && text_attribute(nc, NC_GLOBAL, "kinsim_version", version);
}

bool fill_run(int nc, const RunFile& run, const HeldRun& rows) {
  std::vector<std::string> names;
  for (const TableColumn& c : run.columns) names.push_back(c.name);
  int time_dim = 0, species_dim = 0, time = 0, species = 0, y = 0;
  std::string concentration = run.units ? "mole fraction in air (" + run.units->name + ")"
                                        : "number concentration of molecules";
  std::string units = concentration_units(run.units);
  // A table of rates (--rates, --budget): the same units per second.
  if (!run.quantity.empty()) {
    concentration = run.quantity + ": change of the " + concentration + " per second";
    units += " s-1";
  }
  bool ok = global_attributes(nc, "kinsim run of " + run.mechanism_name, run.mechanism_name, run.mechanism_sha256,
                              run.settings_json, run.version) &&
            text_attribute(nc, NC_GLOBAL, "units", units_text(run.units)) &&
            call(nc_def_dim(nc, "time", rows.times.size(), &time_dim)) &&
            call(nc_def_dim(nc, "species", names.size(), &species_dim)) &&
            variable(nc, "time", NC_DOUBLE, {time_dim}, "s", "time", time) &&
            text_attribute(nc, time, "axis", "T") &&
            variable(nc, "species", NC_STRING, {species_dim}, "", "species", species) &&
            variable(nc, "concentration", NC_DOUBLE, {time_dim, species_dim}, units, concentration, y) &&
            call(nc_enddef(nc));
  return ok && call(nc_put_var_double(nc, time, rows.times.data())) && put_strings(nc, species, names) &&
         call(nc_put_var_double(nc, y, rows.values.data()));
}

// The units of a varied setting's column.
std::string column_units(const std::string& column) {
  if (column == "TEMP") return "K";
  if (column == "rtol") return "1";
  if (column == "atol" || column.starts_with("atol:") || column.starts_with("init:")) return "cm-3";
  return "";  // a rate coefficient: its units follow the reaction's order
}

bool fill_sweep(int nc, const SweepData& d) {
  int case_dim = 0, time_dim = 0, species_dim = 0, time = 0, species = 0, y = 0, status = 0, message = 0,
      reached = 0, rows = 0;
  bool ok = global_attributes(nc, "kinsim sweep of " + d.mechanism_name, d.mechanism_name, d.mechanism_sha256,
                              d.settings_json, d.version) &&
            text_attribute(nc, NC_GLOBAL, "mechanism", d.mechanism_text) &&
            text_attribute(nc, NC_GLOBAL, "mechanism_files", d.mechanism_sources) &&
            call(nc_def_dim(nc, "case", d.cases(), &case_dim)) &&
            call(nc_def_dim(nc, "time", d.times.size(), &time_dim)) &&
            call(nc_def_dim(nc, "species", d.species.size(), &species_dim)) &&
            variable(nc, "time", NC_DOUBLE, {time_dim}, "s", "time", time) && text_attribute(nc, time, "axis", "T") &&
            variable(nc, "species", NC_STRING, {species_dim}, "", "species", species) &&
            variable(nc, "concentration", NC_DOUBLE, {case_dim, time_dim, species_dim}, "cm-3",
                     "number concentration of molecules", y) &&
            call(nc_def_var_fill(nc, y, 0, &NOT_REACHED)) &&
            variable(nc, "status", NC_STRING, {case_dim}, "", "how the case's integration ended", status) &&
            variable(nc, "message", NC_STRING, {case_dim}, "", "why it failed (empty on success)", message) &&
            variable(nc, "t_reached", NC_DOUBLE, {case_dim}, "s", "time the case's integration reached", reached) &&
            variable(nc, "rows", NC_INT64, {case_dim}, "1", "output times the case reached", rows);
  std::vector<int> stats(STAT_NAMES.size()), columns(d.columns.size());
  for (std::size_t s = 0; ok && s < STAT_NAMES.size(); ++s)
    ok = variable(nc, ("stats_" + std::string(STAT_NAMES[s])).c_str(), NC_INT64, {case_dim}, "1",
                  std::string("solver's ") + STAT_NAMES[s], stats[s]);
  for (std::size_t c = 0; ok && c < d.columns.size(); ++c)
    ok = variable(nc, d.columns[c].name.c_str(), NC_DOUBLE, {case_dim}, column_units(d.columns[c].name),
                  "the case's " + d.columns[c].name + " (NaN: the shared setting)", columns[c]);
  ok = ok && call(nc_enddef(nc)) && call(nc_put_var_double(nc, time, d.times.data())) &&
       put_strings(nc, species, d.species) && call(nc_put_var_double(nc, y, d.states.data())) &&
       put_strings(nc, status, d.status) && put_strings(nc, message, d.message) &&
       call(nc_put_var_double(nc, reached, d.t_reached.data())) &&
       call(nc_put_var_longlong(nc, rows, reinterpret_cast<const long long*>(d.rows.data())));
  for (std::size_t s = 0; ok && s < STAT_NAMES.size(); ++s) {
    std::vector<long long> values;
    for (const CaseStats& c : d.stats) values.push_back(c[s]);
    ok = call(nc_put_var_longlong(nc, stats[s], values.data()));
  }
  for (std::size_t c = 0; ok && c < d.columns.size(); ++c)
    ok = call(nc_put_var_double(nc, columns[c], d.columns[c].values.data()));
  return ok;
}

// Makes the file with fill in a private temporary file (mkstemp, mode
// 0600, removed at once after), then copies it into out: the library opens
// that file by its name, never the path the command locked. (Its own
// in-memory files, nc_create_mem, refuse attributes beyond 64 KiB, which
// the settings of a long run or the mechanism of an MCM sweep exceed; and
// HDF5 resolves a /proc name of an anonymous file to one that does not exist.)
std::string write_file(std::FILE* out, const std::string& path, const std::function<bool(int)>& fill) {
  const std::string failed = "cannot write " + path + " (netCDF): ";
  std::error_code error;
  std::string name = (std::filesystem::temp_directory_path(error) / "kinsim-XXXXXX.nc").string();
  if (error) name = "/tmp/kinsim-XXXXXX.nc";
  const int fd = ::mkstemps(name.data(), 3);
  if (fd < 0) return failed + "a temporary file: " + std::strerror(errno);
  first_failure = NC_NOERR;
  int nc = -1;
  bool made = call(nc_create(name.c_str(), NC_NETCDF4 | NC_CLOBBER, &nc));
  if (made) {
    made = fill(nc);
    made = call(nc_close(nc)) && made;
  }
  ::unlink(name.c_str());  // the descriptor still reads it
  std::string result = made ? "" : failed + nc_strerror(first_failure);
  // Copied in pieces: the file is never held in memory whole.
  std::vector<char> piece(1 << 20);
  for (off_t at = 0; result.empty();) {
    const ssize_t got = ::pread(fd, piece.data(), piece.size(), at);
    if (got == 0) break;
    if (got < 0) result = failed + std::strerror(errno);
    else result = write_image(out, path, piece.data(), static_cast<std::size_t>(got));
    at += got;
  }
  ::close(fd);
  return result;
}

std::string write_run(std::FILE* out, const std::string& path, const RunFile& run, const HeldRun& rows) {
  return write_file(out, path, [&](int nc) { return fill_run(nc, run, rows); });
}

}  // namespace

bool netcdf_available() { return true; }

std::unique_ptr<RunWriter> netcdf_run(std::FILE* file, const std::string& path, const RunFile& run, std::string&) {
  return held_run(file, path, run, write_run);
}

std::string netcdf_sweep(std::FILE* file, const std::string& path, const SweepData& data) {
  return write_file(file, path, [&](int nc) { return fill_sweep(nc, data); });
}

}  // namespace cli
