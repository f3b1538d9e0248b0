// kinsim._kinsim.save_run and save_ensemble: a run's or an ensemble's results written by the
// command line's own writers (cli/src/output_formats.hpp) into a file the
// command line's own way (cli/src/output_file.hpp): the same layouts as
// `kinsim run --out` and `kinsim sweep`, never over a file the mechanism was read from, never
// beside another writer of the same file, the file left as it was when
// nothing could be written.
#include <pybind11/stl.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bindings.hpp"
#include "cli/command.hpp"
#include "output_file.hpp"
#include "output_formats.hpp"

namespace kinsim_python {
namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Int64s = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

// A column of case values, None where a case leaves the setting unset.
std::vector<double> case_values(const py::handle& values, const std::string& name) {
  std::vector<double> out;
  for (const py::handle v : values)
    out.push_back(v.is_none() ? std::nan("") : number(v, "the case column " + name));
  return out;
}

// The format a path's suffix names, built into this kinsim; a ValueError otherwise.
const cli::OutputFormat& format_for(const std::string& path) {
  const cli::OutputFormat* format = cli::format_by_suffix(path);
  if (format == nullptr) {
    std::string names;
    for (const cli::OutputFormat& f : cli::output_formats())
      for (const std::string_view s : f.suffixes)
        if (!s.empty()) names += (names.empty() ? "" : ", ") + std::string(s);
    throw py::value_error(path + ": the name must end in one of " + names);
  }
  if (!format->available()) throw py::value_error(cli::format_missing(*format, path));
  return *format;
}

// Opens path the command line's way and hands its stream to write; a
// ValueError for a file that must not be written, an OSError for one that
// cannot.
template <class Write>
void write_file(const std::string& path, const std::vector<std::string>& inputs, Write write) {
  std::string failure;
  int status = cli::EXIT_OK;
  {
    py::gil_scoped_release released;
    cli::OutputFiles files;
    status = files.open(inputs, {path}, failure);
    if (status == cli::EXIT_OK) {
      std::FILE* file = files.start(0);
      failure = file == nullptr ? "cannot write " + path + ": " + std::strerror(errno) : write(file);
      if (failure.empty() && !files.close(0)) failure = "cannot write " + path + ": " + std::strerror(errno);
    }
  }
  if (status == cli::EXIT_BAD_INPUT) throw py::value_error(failure);
  if (!failure.empty()) {
    PyErr_SetString(PyExc_OSError, failure.c_str());
    throw py::error_already_set();
  }
}

// result: a Result's fields (see Result.save): t, state (rows x every
// species), columns (the written species' places in the state), units
// ("" or ppb/ppm) and air, and the provenance. The rows go through the
// run writer of the format, as `kinsim run --out` writes them.
void save_run(const std::string& path, const std::vector<std::string>& inputs, const py::dict& result) {
  const cli::OutputFormat& format = format_for(path);
  const Doubles times = Doubles::ensure(result["t"]), state = Doubles::ensure(result["state"]);
  const auto names = result["species"].cast<std::vector<std::string>>();
  const auto columns = result["columns"].cast<std::vector<std::size_t>>();
  if (!times || !state || times.ndim() != 1 || state.ndim() != 2 || state.shape(0) != times.size() ||
      columns.size() != names.size())
    throw py::value_error("the result's arrays do not fit its times and species");
  const std::size_t n = static_cast<std::size_t>(state.shape(1));
  cli::RunFile header;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (columns[c] >= n) throw py::value_error("a column is not in the state");
    header.columns.push_back({names[c], columns[c], 0});
  }
  const std::string units = text(result["units"], "units");
  if (!units.empty()) header.units = cli::mixing_ratio(units, number(result["air"], "air"));
  header.mechanism_name = text(result["mechanism_name"], "mechanism_name");
  header.mechanism_sha256 = text(result["mechanism_hash"], "mechanism_hash");
  header.settings_json = text(result["settings"], "settings");
  header.version = text(result["version"], "version");
  const double* t = times.data();
  const double* y = state.data();
  write_file(path, inputs, [&](std::FILE* file) -> std::string {
    std::string failure;
    const std::unique_ptr<cli::RunWriter> writer = format.run(file, path, header, failure);
    if (!writer) return failure;
    for (std::size_t i = 0; i < static_cast<std::size_t>(times.size()); ++i)
      if (!writer->row(t[i], std::span<const double>(y + i * n, n)))
        return "cannot write " + path + ": " + std::strerror(errno);
    return writer->finish();
  });
}

// result: the EnsembleResult's fields (see kinsim/output.py), inputs: the
// files the mechanism was read from.
void save_ensemble(const std::string& path, const std::vector<std::string>& inputs, const py::dict& result) {
  const cli::OutputFormat& format = format_for(path);

  const Doubles times = Doubles::ensure(result["t"]), states = Doubles::ensure(result["y"]);
  const Doubles reached = Doubles::ensure(result["t_reached"]);
  const Int64s rows = Int64s::ensure(result["rows"]);
  cli::SweepData d;
  d.mechanism_name = text(result["mechanism_name"], "mechanism_name");
  d.mechanism_sha256 = text(result["mechanism_hash"], "mechanism_hash");
  d.mechanism_text = text(result["mechanism_text"], "mechanism_text");
  d.mechanism_sources = text(result["mechanism_files"], "mechanism_files");
  d.settings_json = text(result["settings"], "settings");
  d.version = text(result["version"], "version");
  d.species = result["species"].cast<std::vector<std::string>>();
  for (std::size_t s = 0; s < d.species.size(); ++s) d.written.push_back(s);
  d.status = result["status"].cast<std::vector<std::string>>();
  d.message = result["message"].cast<std::vector<std::string>>();
  const std::size_t cases = d.status.size();
  if (!times || !states || !reached || !rows || times.ndim() != 1 ||
      static_cast<std::size_t>(states.size()) != cases * times.size() * d.species.size() ||
      static_cast<std::size_t>(reached.size()) != cases || static_cast<std::size_t>(rows.size()) != cases ||
      d.message.size() != cases)
    throw py::value_error("the result's arrays do not fit its cases, times and species");
  d.times = std::span<const double>(times.data(), times.size());
  d.states = std::span<const double>(states.data(), states.size());
  d.t_reached.assign(reached.data(), reached.data() + cases);
  d.rows.assign(rows.data(), rows.data() + cases);
  for (const py::handle s : result["stats"]) {
    cli::CaseStats stats{};
    const py::dict by_name = py::reinterpret_borrow<py::dict>(s);
    for (std::size_t k = 0; k < cli::STAT_NAMES.size(); ++k) stats[k] = by_name[cli::STAT_NAMES[k]].cast<std::int64_t>();
    d.stats.push_back(stats);
  }
  for (auto [name, values] : py::reinterpret_borrow<py::dict>(result["columns"])) {
    const std::string column = text(name, "a case column's name");
    d.columns.push_back({column, case_values(values, column)});
    if (d.columns.back().values.size() != cases) throw py::value_error("the case column " + column + " is short");
  }

  write_file(path, inputs, [&](std::FILE* file) { return format.sweep(file, path, d); });
}

}  // namespace

void register_output(py::module_& m) {
  m.def("save_ensemble", &save_ensemble, py::arg("path"), py::arg("inputs"), py::arg("result"));
  m.def("save_run", &save_run, py::arg("path"), py::arg("inputs"), py::arg("result"));
}

}  // namespace kinsim_python
