// The rows of a run kept for a format that writes its file whole (HDF5,
// netCDF): their libraries lay a file out at once, and the file is made in
// memory so that the library never opens the path the command has locked.
#include <cerrno>
#include <cstring>

#include "format_writers.hpp"

namespace cli {
namespace {

class HeldRows final : public RunWriter {
 public:
  HeldRows(std::FILE* file, const std::string& path, const RunFile& run, WriteHeld write)
      : file_(file), path_(path), run_(run), write_(write) {}
  bool row(double t, std::span<const double> y) override {
    held_.times.push_back(t);
    for (const TableColumn& c : run_.columns) held_.values.push_back(table_value(c, y, run_.units));
    return true;
  }
  std::string finish() override { return write_(file_, path_, run_, held_); }

 private:
  std::FILE* file_;
  std::string path_;
  const RunFile& run_;
  WriteHeld write_;
  HeldRun held_;
};

}  // namespace

std::unique_ptr<RunWriter> held_run(std::FILE* file, const std::string& path, const RunFile& run, WriteHeld write) {
  return std::make_unique<HeldRows>(file, path, run, write);
}

std::string write_image(std::FILE* file, const std::string& path, const void* image, std::size_t size) {
  if (std::fwrite(image, 1, size, file) != size || std::fflush(file) != 0)
    return "cannot write " + path + ": " + std::strerror(errno);
  return "";
}

}  // namespace cli
