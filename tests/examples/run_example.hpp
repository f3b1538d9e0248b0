// Runs an example program and hands back what it printed, one string a line
// (standard error included, so that pauses show up), and its exit status.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <sys/wait.h>

struct ExampleRun {
  std::vector<std::string> lines;
  int status = -1;
};

inline ExampleRun run_example(const std::string& path) {
  ExampleRun run;
  FILE* pipe = popen((path + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    run.lines.push_back(line);
  }
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}
