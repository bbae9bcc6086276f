#include "tools/shelfctl/run_command.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "platform/unique_fd.h"

extern char** environ;

namespace {
// What the child may still do between fork and exec: async-signal-safe calls.
[[noreturn]] void exec_child(const std::vector<char*>& argv, char* const* envp, int out_fd, const RunOptions& options) {
  if (out_fd >= 0 && dup2(out_fd, STDOUT_FILENO) < 0) _exit(127);
  if (out_fd >= 0 && options.with_errors && dup2(out_fd, STDERR_FILENO) < 0) _exit(127);
  if (options.owner_only) umask(077);
  execvpe(argv[0], argv.data(), envp);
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

// shelfctl's environment with the settings of `set` in place of its own;
// built before the fork, which leaves the child no room to allocate.
std::vector<std::string> environment_with(const std::vector<std::string>& set) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& s : set) replaced = replaced || s.starts_with(name);
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}
}  // namespace

int run_command(const std::vector<std::string>& args, std::string* out, bool with_errors) {
  return run_command(args, RunOptions{out, with_errors});
}

int run_command(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = environment_with(options.env);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string* const out = options.out;
  int pipe_fds[2] = {-1, -1};
  if (out && pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  // A pipe is no file of the file layer's: its ends are closed directly.
  UniqueFd read_end(pipe_fds[0]), write_end(pipe_fds[1]);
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
    exec_child(argv, envp.data(), write_end.get(), options);
  }
  int status = 0;
  const int result = pid < 0 ? -1 : wait_for(pid, read_end, write_end, out, status);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (result != 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
