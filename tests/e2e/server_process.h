#pragma once
// Runs the real shelfd binary for end-to-end tests: a private HOME in a
// fresh temporary directory (optionally seeded with files), stdout and stderr
// captured to files, start-up complete once the marker file exists. The
// port is never probed: a probe would be a connection of its own, refused
// or dropped by the server, in the middle of what a test counts.
//
// Link `shelfd_e2e_harness` and register the test with `shelfd_e2e_test`
// (tests/e2e/CMakeLists.txt): its programs call enter_private_world before
// the first test, and hold the `shelfd_server` resource lock for the case
// where no private network and /tmp could be had.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run_program.h"

class SideWorld;

namespace e2e {

using std::chrono::milliseconds;
inline constexpr milliseconds kTimeout{10000};

// "/tmp/bm." and the user's name, as the server computes it.
std::string marker_path();

struct ServerOptions {
  // Files created under HOME before the start, by path relative to HOME
  // (parent directories are made), e.g. {".morvu/bm.txt", ":s0: Sec\n"}.
  std::vector<std::pair<std::string, std::string>> files;
  // Signals the server starts with ignored (SIG_IGN).
  std::vector<int> ignored_signals;
  // When >= 0, the server's stdout goes to this descriptor (e.g. a pipe's
  // write end) instead of the captured file.
  int stdout_fd = -1;
  // Arguments after the program name; the browser gives none.
  std::vector<std::string> args;
  // The server runs in a network and /tmp made for it alone, where servers
  // of other ServerProcesses cannot meet it: machines side by side. Its
  // HOME, the build directory and `shared_dirs` stay reachable there.
  bool own_world = false;
  std::vector<std::string> shared_dirs = {};
};

// Exit status of a finished server: the status it exited with, or minus the
// signal number when a signal killed it.
using ExitStatus = int;

class ServerProcess {
 public:
  explicit ServerProcess(ServerOptions options = {});
  // Stops a server still running (SIGTERM, then SIGKILL), removes HOME.
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Removes a stale marker, starts the server and waits until the marker
  // exists. False when the server exited first or the wait timed out (the
  // server may still be running then; see exit_status()).
  bool start(milliseconds timeout = kTimeout);
  // Starts the server without waiting for anything.
  void spawn();

  // The exit status once the server has ended within `timeout`, else none.
  std::optional<ExitStatus> wait_exit(milliseconds timeout = kTimeout);
  // The exit status if the server has ended (does not wait).
  std::optional<ExitStatus> exit_status();
  bool running() { return pid_ > 0 && !exit_status(); }
  // Sends `sig` and waits for the exit; none on timeout.
  std::optional<ExitStatus> stop(int sig = 15 /* SIGTERM */, milliseconds timeout = kTimeout);

  // Whether the server has the world it asked for (own_world): false when
  // namespaces cannot be had here, and then nothing should start.
  bool in_own_world() const { return world_ != nullptr; }
  // A connection to this server (connect_server() when it has no world of
  // its own), and one tag's whole answer, as exchange() gives it.
  int connect() const;
  std::string exchange(std::string_view tag, milliseconds timeout = kTimeout) const;
  // Runs a program to its end as on this server's machine: with its HOME,
  // and in its world when it has one (starting in /).
  ProgramResult run(const std::vector<std::string>& argv) const;

  pid_t pid() const { return pid_; }
  const std::string& home() const { return home_; }
  // Path of a file under HOME, and its contents (empty when missing).
  std::string home_path(std::string_view rel) const;
  std::string read_home_file(std::string_view rel) const;
  // What the server wrote so far.
  std::string stdout_text() const;
  std::string stderr_text() const;
  // Waits until stdout holds `needle`; false on timeout.
  bool wait_for_stdout(std::string_view needle, milliseconds timeout = kTimeout) const;

 private:
  ServerOptions options_;
  std::string home_;
  std::unique_ptr<SideWorld> world_;
  std::string marker_;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};

// Moves this process where the servers it starts have the port and the
// marker to themselves (tests/support/isolation.h). Where that cannot be had
// and a shelfd already runs, says so in one line on stderr and exits 1: the
// user's server is never connected to. Call it before the first server
// starts, while the process has one thread; `program` names the caller.
void enter_private_world(const char* program);

// A connection to 127.0.0.1:12345, or -1.
int connect_server();
// Sends `data` in one send call; false on failure.
bool send_all(int fd, std::string_view data);
// Reads until the server closes the connection (or the timeout runs out).
std::string read_until_close(int fd, milliseconds timeout = kTimeout);
// Reads until at least `count` bytes arrived, the peer closed, or timeout.
std::string read_bytes(int fd, size_t count, milliseconds timeout = kTimeout);
// True when nothing arrives within `wait` and the connection stays open.
bool stays_silent(int fd, milliseconds wait = milliseconds(200));
// Connects, sends one tag, reads until the server closes: the whole answer.
std::string exchange(std::string_view tag, milliseconds timeout = kTimeout);

}  // namespace e2e
