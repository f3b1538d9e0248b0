// Records the library's pauses instead of waiting for a user, for as long as
// a PauseLog lives.
#pragma once

#include <string>
#include <vector>

#include "ode/pause.hpp"

class PauseLog {
 public:
  PauseLog() {
    messages().clear();
    ode::set_pause_handler(record);
  }
  ~PauseLog() { ode::set_pause_handler(nullptr); }
  PauseLog(const PauseLog&) = delete;
  PauseLog& operator=(const PauseLog&) = delete;

  static std::vector<std::string>& messages() {
    static std::vector<std::string> log;
    return log;
  }

 private:
  static void record(const char* message) { messages().emplace_back(message); }
};
