/*
 * Forks, runs the program with its output sent to /dev/null and waits with wait4, which returns
 * that child's own resource usage along with its exit status.
 */
#include "bench/child_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

ChildRun run_child(const std::vector<std::string>& argv, const std::string& home) {
  // What this process has printed and not yet written is written once,
  // here, rather than once more by the child.
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    // _exit leaves the stdio buffers and exit handlers copied from the parent alone.
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  ChildRun r;
  // After a failed fork or wait, or a death by signal, status and peak are still -1.
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return r;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  r.status = WEXITSTATUS(status);
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  // Linux counts ru_maxrss in kilobytes: 2048 becomes 2097152 bytes.
  r.peak = static_cast<long long>(usage.ru_maxrss) * 1024;
  return r;
}
