/*
 * Runs a program from an already opened descriptor and judges by polling whether it is ready.
 * open_program comes first; start_server then waits for the port to fall free, clears the old
 * marker, calls spawn and polls for a new marker while still_running watches the child. On success
 * the child is left running, and stopping and reaping it is up to the caller.
 */
#include "bench/server_start.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "bench/loopback.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr uint16_t kServerPort = 12345;

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}
}  // namespace

// Holds for children of this process only. An exited child is reaped by this very call, so its
// exit status is lost.
bool still_running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

Program open_program(const std::string& path) { return {path, open(path.c_str(), O_PATH | O_CLOEXEC)}; }

pid_t spawn(const Program& program, const std::vector<std::string>& argv, const std::string& home,
            const std::string& log) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setenv("HOME", home.c_str(), 1);
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
  }
  std::vector<char*> args = {const_cast<char*>(program.path.c_str())};
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Going by descriptor, this works even when the path no longer resolves. It returns only on
  // failure, and _exit then ends the child without flushing stdio buffers copied from the parent.
  fexecve(program.fd, args.data(), environ);
  _exit(127);
}

pid_t start_server(const Program& server, const std::string& home, std::string& why) {
  const std::string marker = std::string("/tmp/bm.") + getpwuid(getuid())->pw_name;
  const auto give_up = Clock::now() + std::chrono::seconds(120);
  while (port_listened_on(kServerPort)) {
    if (Clock::now() > give_up) {
      why = "port 12345 stays in use";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // Has to come before spawn, because the loop below takes any file of this name for the new
  // server's.
  unlink(marker.c_str());  // stale: no server listens, and a new one removes it anyway
  const pid_t pid = spawn(server, {}, home, home + "/server.log");
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!exists(marker)) {
    if (!still_running(pid) || Clock::now() > deadline) {
      std::ifstream log(home + "/server.log");
      why = "the server did not come up: " + std::string(std::istreambuf_iterator<char>(log), {});
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pid;
}
