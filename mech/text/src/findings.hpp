// What the reader finds wrong, kept with its place until the whole file is
// read; then in the order of the places, cut at MAX_ERRORS errors, and
// rendered against the sources.
#pragma once

#include <string>
#include <vector>

#include "mech/diagnostic.hpp"
#include "source.hpp"

namespace mech::detail {

struct Finding {
  Location where;
  Severity severity;
  std::string message;
  std::string note;
};

class Findings {
 public:
  void error(const Location& where, std::string message, std::string note = {}) {
    list_.push_back({where, Severity::error, std::move(message), std::move(note)});
  }
  void warning(const Location& where, std::string message) {
    list_.push_back({where, Severity::warning, std::move(message), {}});
  }
  std::size_t errors() const;

  // The findings as diagnostics, in source and then file order, up to and
  // including the max_errors-th error; stopped_early tells whether errors
  // were left out.
  std::vector<Diagnostic> diagnostics(const Sources& sources, std::size_t max_errors, bool& stopped_early) &&;

 private:
  std::vector<Finding> list_;
};

}  // namespace mech::detail
