// A pause service for tests: records every message and lets the run go on
// at once, as a user pressing Enter would.
#pragma once

#include <string>
#include <vector>

#include "ode/pause.hpp"

class PauseRecorder {
 public:
  PauseRecorder() {
    messages().clear();
    ode::set_pause_handler(record);
  }
  ~PauseRecorder() { ode::set_pause_handler(nullptr); }
  PauseRecorder(const PauseRecorder&) = delete;
  PauseRecorder& operator=(const PauseRecorder&) = delete;

  static std::vector<std::string>& messages() {
    static std::vector<std::string> recorded;
    return recorded;
  }

 private:
  static void record(const char* message) { messages().emplace_back(message); }
};
