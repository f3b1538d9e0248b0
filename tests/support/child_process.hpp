// A program under test, started with pipes on its standard streams.
#pragma once

#include <sys/types.h>

#include <string>

class ChildProcess {
 public:
  // Starts program in directory cwd with an empty environment.
  ChildProcess(const std::string& program, const std::string& cwd);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void write_input(const std::string& text);
  void close_input();
  // Reads standard output until it contains text; false after timeout.
  bool wait_for_output(const std::string& text, int timeout_ms = 10000);
  void send_signal(int signal);
  // Closes the input, drains both outputs and returns the wait status.
  int wait();

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  // Reads what is ready on either output; false when nothing came in time.
  bool pump(int timeout_ms);

  pid_t pid_ = -1;
  int in_ = -1, out_fd_ = -1, err_fd_ = -1;
  std::string out_, err_;
};

// Runs program to completion with input on its standard input.
struct Completed {
  int status;
  std::string out;
  std::string err;
};
Completed run_to_completion(const std::string& program, const std::string& cwd,
                            const std::string& input = "");
