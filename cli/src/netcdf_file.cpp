// netCDF-4 files with the CF conventions (CF-1.8), as atmospheric models
// and xarray read them (Debian's libnetcdf, C interface). Made in memory
// (nc_create_mem) and written whole into the stream the command locked.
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
#include <netcdf_mem.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>

#include "format_writers.hpp"

namespace cli {
namespace {

constexpr double NOT_REACHED = std::numeric_limits<double>::quiet_NaN();

bool text_attribute(int nc, int var, const char* name, const std::string& text) {
  return nc_put_att_text(nc, var, name, text.size(), text.c_str()) == NC_NOERR;
}

// A variable of the dimensions dims, with its units ("" for none) and long name.
bool variable(int nc, const char* name, nc_type type, std::vector<int> dims, const std::string& units,
              const std::string& long_name, int& id) {
  if (nc_def_var(nc, name, type, static_cast<int>(dims.size()), dims.data(), &id) != NC_NOERR) return false;
  return (units.empty() || text_attribute(nc, id, "units", units)) && text_attribute(nc, id, "long_name", long_name);
}

bool put_strings(int nc, int var, const std::vector<std::string>& values) {
  std::vector<const char*> pointers;
  for (const std::string& s : values) pointers.push_back(s.c_str());
  return nc_put_var_string(nc, var, pointers.data()) == NC_NOERR;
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
  const std::string concentration = run.units ? "mole fraction in air (" + run.units->name + ")"
                                              : "number concentration of molecules";
  bool ok = global_attributes(nc, "kinsim run of " + run.mechanism_name, run.mechanism_name, run.mechanism_sha256,
                              run.settings_json, run.version) &&
            text_attribute(nc, NC_GLOBAL, "units", units_text(run.units)) &&
            nc_def_dim(nc, "time", rows.times.size(), &time_dim) == NC_NOERR &&
            nc_def_dim(nc, "species", names.size(), &species_dim) == NC_NOERR &&
            variable(nc, "time", NC_DOUBLE, {time_dim}, "s", "time", time) &&
            text_attribute(nc, time, "axis", "T") &&
            variable(nc, "species", NC_STRING, {species_dim}, "", "species", species) &&
            variable(nc, "concentration", NC_DOUBLE, {time_dim, species_dim}, concentration_units(run.units),
                     concentration, y) &&
            nc_enddef(nc) == NC_NOERR;
  return ok && nc_put_var_double(nc, time, rows.times.data()) == NC_NOERR && put_strings(nc, species, names) &&
         nc_put_var_double(nc, y, rows.values.data()) == NC_NOERR;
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
            nc_def_dim(nc, "case", d.cases(), &case_dim) == NC_NOERR &&
            nc_def_dim(nc, "time", d.times.size(), &time_dim) == NC_NOERR &&
            nc_def_dim(nc, "species", d.species.size(), &species_dim) == NC_NOERR &&
            variable(nc, "time", NC_DOUBLE, {time_dim}, "s", "time", time) && text_attribute(nc, time, "axis", "T") &&
            variable(nc, "species", NC_STRING, {species_dim}, "", "species", species) &&
            variable(nc, "concentration", NC_DOUBLE, {case_dim, time_dim, species_dim}, "cm-3",
                     "number concentration of molecules", y) &&
            nc_def_var_fill(nc, y, 0, &NOT_REACHED) == NC_NOERR &&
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
  ok = ok && nc_enddef(nc) == NC_NOERR && nc_put_var_double(nc, time, d.times.data()) == NC_NOERR &&
       put_strings(nc, species, d.species) && nc_put_var_double(nc, y, d.states.data()) == NC_NOERR &&
       put_strings(nc, status, d.status) && put_strings(nc, message, d.message) &&
       nc_put_var_double(nc, reached, d.t_reached.data()) == NC_NOERR &&
       nc_put_var_longlong(nc, rows, reinterpret_cast<const long long*>(d.rows.data())) == NC_NOERR;
  for (std::size_t s = 0; ok && s < STAT_NAMES.size(); ++s) {
    std::vector<long long> values;
    for (const CaseStats& c : d.stats) values.push_back(c[s]);
    ok = nc_put_var_longlong(nc, stats[s], values.data()) == NC_NOERR;
  }
  for (std::size_t c = 0; ok && c < d.columns.size(); ++c)
    ok = nc_put_var_double(nc, columns[c], d.columns[c].values.data()) == NC_NOERR;
  return ok;
}

// Makes the file in memory with fill, then writes its image into out.
std::string write_file(std::FILE* out, const std::string& path, const std::function<bool(int)>& fill) {
  const std::string failed = "cannot write " + path + " (netCDF): ";
  int nc = -1;
  if (const int status = nc_create_mem(path.c_str(), NC_NETCDF4 | NC_CLOBBER, 1 << 20, &nc); status != NC_NOERR)
    return failed + nc_strerror(status);
  const bool filled = fill(nc);
  NC_memio image{};
  const int closed = nc_close_memio(nc, &image);
  std::string result = !filled ? failed + "the library refused the layout"
                       : closed != NC_NOERR ? failed + nc_strerror(closed)
                                            : write_image(out, path, image.memory, image.size);
  std::free(image.memory);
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
