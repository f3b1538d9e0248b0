#include "findings.hpp"

#include <algorithm>

namespace mech::detail {

std::size_t Findings::errors() const {
  return static_cast<std::size_t>(
      std::count_if(list_.begin(), list_.end(), [](const Finding& f) { return f.severity == Severity::error; }));
}

std::vector<Diagnostic> Findings::diagnostics(const Sources& sources, std::size_t max_errors,
                                              bool& stopped_early) && {
  // Stable: two findings at one place keep the order they were found in.
  std::stable_sort(list_.begin(), list_.end(), [](const Finding& a, const Finding& b) {
    if (a.where.source != b.where.source) return a.where.source < b.where.source;
    if (a.where.at.line != b.where.at.line) return a.where.at.line < b.where.at.line;
    return a.where.at.column < b.where.at.column;
  });
  std::size_t keep = list_.size(), errors = 0;
  for (std::size_t i = 0; i < list_.size(); ++i)
    if (list_[i].severity == Severity::error && ++errors == max_errors) {
      keep = i + 1;
      break;
    }
  stopped_early = std::any_of(list_.begin() + static_cast<long>(keep), list_.end(),
                              [](const Finding& f) { return f.severity == Severity::error; });
  std::vector<Diagnostic> out;
  out.reserve(keep);
  for (std::size_t i = 0; i < keep; ++i) {
    out.push_back(sources.diagnose(list_[i].where, list_[i].severity, std::move(list_[i].message)));
    out.back().note = std::move(list_[i].note);
  }
  return out;
}

}  // namespace mech::detail
