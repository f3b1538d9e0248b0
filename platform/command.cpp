#include "platform/command.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace platform {
namespace {

// Spawns the interpreter with actions (may be nullptr); 0 if it could not be.
pid_t spawn_shell(const char* line, const posix_spawn_file_actions_t* actions) {
  char sh[] = "/bin/sh";
  char dash_c[] = "-c";
  char* argv[] = {sh, dash_c, const_cast<char*>(line), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, sh, actions, nullptr, argv, environ) != 0) return 0;
  return pid;
}

void wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

void run_command(const char* line) {
  if (const pid_t pid = spawn_shell(line, nullptr)) wait_for(pid);
}

void run_command(const char* line, void (*output)(std::string_view line)) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  const pid_t pid = spawn_shell(line, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);

  std::string pending;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(pipe_fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string_view text(pending.data() + start, end - start);
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      output(text);
    }
    pending.erase(0, start);
  }
  if (!pending.empty()) output(pending);
  close(pipe_fds[0]);
  if (pid != 0) wait_for(pid);
}

}  // namespace platform
