// Status names and the messages of a Result, written into its fixed buffer
// (no allocation).
#pragma once

#include <cstdarg>
#include <cstdio>

#include "ode/solver.hpp"

namespace ode {

inline const char* status_name(Status status) {
  switch (status) {
    case Status::success: return "success";
    case Status::event_stop: return "event_stop";
    case Status::observer_stop: return "observer_stop";
    case Status::bad_argument: return "bad_argument";
    case Status::too_many_steps: return "too_many_steps";
    case Status::step_too_small: return "step_too_small";
    case Status::singular_matrix: return "singular_matrix";
    case Status::non_finite: return "non_finite";
  }
  return "unknown";
}

inline const char* method_key(Method method) {
  switch (method) {
    case Method::rodas5p: return "rodas5p";
    case Method::rodas4: return "rodas4";
    case Method::kaps_rentrop: return "kaps_rentrop";
    case Method::cash_karp: return "cash_karp";
    case Method::automatic: return "automatic";
    case Method::ros34pw2: return "ros34pw2";
  }
  return "unknown";
}

namespace detail {

template <class Real>
void fail(Result<Real>& result, Status status, const char* format, ...) {
  result.status = status;
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(result.message.data(), result.message.size(), format, args);
  va_end(args);
}

}  // namespace detail
}  // namespace ode
