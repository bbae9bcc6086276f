#include "tools/shelfctl/run_command.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/unique_fd.h"

namespace {
// What the child may still do between fork and exec: async-signal-safe calls.
[[noreturn]] void exec_child(const std::vector<char*>& argv, int out_fd, bool with_errors) {
  if (out_fd >= 0 && dup2(out_fd, STDOUT_FILENO) < 0) _exit(127);
  if (out_fd >= 0 && with_errors && dup2(out_fd, STDERR_FILENO) < 0) _exit(127);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Collects what the child writes, then its status.
int wait_for(pid_t pid, UniqueFd& read_end, UniqueFd& write_end, std::string* out, int& status) {
  write_end.close();
  if (out) {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(read_end.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      out->append(buf, static_cast<size_t>(n));
    }
  }
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return 0;
}
}  // namespace

int run_command(const std::vector<std::string>& args, std::string* out, bool with_errors) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipe_fds[2] = {-1, -1};
  if (out && pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  FileOps& fs = posix_file_ops();
  UniqueFd read_end(fs, pipe_fds[0]), write_end(fs, pipe_fds[1]);
  // As system() does: a Ctrl-C at the terminal is the program's to handle
  // (an editor's), and must not end shelfctl while it waits.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  const pid_t pid = fork();
  if (pid == 0) {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    exec_child(argv, write_end.get(), with_errors);
  }
  int status = 0;
  const int result = pid < 0 ? -1 : wait_for(pid, read_end, write_end, out, status);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (result != 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
