// CSV, the format of any name without another format's suffix: a run's
// table (table.hpp), streamed row by row, and a sweep's (sweep_table.hpp).
#include <cerrno>
#include <cstring>

#include "format_writers.hpp"
#include "sweep_table.hpp"

namespace cli {
namespace {

class CsvRows final : public RunWriter {
 public:
  CsvRows(std::FILE* file, const RunFile& run) : table_(file, run.columns, run.units) {}
  bool header() { return table_.header(); }
  bool row(double t, std::span<const double> y) override { return table_.row(t, y); }
  std::string finish() override { return ""; }

 private:
  TableWriter table_;
};

}  // namespace

std::unique_ptr<RunWriter> csv_run(std::FILE* file, const std::string& path, const RunFile& run, std::string& error) {
  auto rows = std::make_unique<CsvRows>(file, run);
  if (rows->header()) return rows;
  error = "cannot write " + path + ": " + std::strerror(errno);
  return nullptr;
}

std::string csv_sweep(std::FILE* file, const std::string& path, const SweepData& data) {
  if (write_sweep_table(file, data)) return "";
  return "cannot write " + path + ": " + std::strerror(errno);
}

}  // namespace cli
