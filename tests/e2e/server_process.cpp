/*
 * Starts the server under test with fork and exec, watches it by polling, and talks to it over
 * loopback TCP. The constructor lays out HOME and, if asked, a separate world; spawn() launches
 * into them, and start() also waits for the marker file. Exit statuses are collected without
 * blocking by exit_status(), on which waiting, stopping and destruction are built. The free
 * functions below do the socket work, and the members reuse them with a socket from the server's
 * own world when there is one.
 */
#include "server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/isolation.h"

#ifndef SHELFD_BINARY
#error "SHELFD_BINARY must name the shelfd executable"
#endif

namespace e2e {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
constexpr milliseconds kPollStep{5};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Keeps a caught signal apart from a fatal one: a server that handles SIGTERM and exits with 15
// gives 15, one killed by it gives -15. -1000 lies outside both ranges.
ExitStatus decode(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return -WTERMSIG(wstatus);
  return -1000;
}

// For a child about to exec, where nothing else is safe to call.
void enter_world(gpointer world) {
  // _exit skips the exit handlers and stdio buffers copied from the parent. Status 125 marks this
  // step; spawn() uses 126 for failed output redirection and 127 for a failed exec.
  if (!static_cast<const SideWorld*>(world)->enter()) _exit(125);
}

// Takes over fd: it is closed when connecting fails, so callers see either an open connection or
// -1.
int connect_loopback(int fd) {
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(12345);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Closes fd on every path. An empty result can mean no connection, a failed send or an empty
// answer.
std::string exchange_on(int fd, std::string_view tag, milliseconds timeout) {
  if (fd < 0) return {};
  std::string answer;
  if (send_all(fd, tag)) answer = read_until_close(fd, timeout);
  close(fd);
  return answer;
}

// Clamped at 0 because poll takes a negative timeout as "wait forever". Past the deadline, poll
// still reports data that has already arrived.
int ms_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}
}  // namespace

std::string marker_path() { return std::string("/tmp/bm.") + g_get_user_name(); }

ServerProcess::ServerProcess(ServerOptions options) : options_(std::move(options)) {
  char tmpl[] = "/tmp/shelfd-e2e-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (dir == nullptr) std::abort();
  home_ = dir;
  for (const auto& [rel, content] : options_.files) {
    const fs::path p = fs::path(home_) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  if (options_.own_world) {
    std::vector<std::string> keep = options_.shared_dirs;
    keep.insert(keep.end(), {home_, SHELFD_BUILD_DIR});
    world_ = std::make_unique<SideWorld>(keep);
    // Without a world, the marker path, connect() and run() fall back to the shared ones;
    // in_own_world() tells the test.
    if (!world_->made()) world_.reset();
  }
  marker_ = world_ ? world_->tmp() + "/bm." + g_get_user_name() : marker_path();
}

ServerProcess::~ServerProcess() {
  // A server left running by a failed test is ended the way it cleans up
  // after itself; only one that does not react is killed, and its marker
  // removed for it.
  if (pid_ > 0 && !stop(SIGTERM, milliseconds(2000))) {
    kill(pid_, SIGKILL);
    if (wait_exit()) unlink(marker_.c_str());
  }
  world_.reset();
  std::error_code ec;
  fs::remove_all(home_, ec);
}

void ServerProcess::spawn() {
  // Everything the child needs is prepared before fork: it only calls
  // async-signal-safe functions until exec.
  const std::string out = home_ + "/.stdout";
  const std::string err = home_ + "/.stderr";
  std::vector<std::string> env_store;
  // The inherited HOME is left out so that the one added below is the sole entry. Comparing 5
  // characters includes the "=", so a name such as HOMEPAGE is kept.
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "HOME=", 5) != 0) env_store.emplace_back(*e);
  env_store.push_back("HOME=" + home_);
  // Pointers are taken once env_store is complete: growing it could move the strings and leave
  // them dangling.
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  char binary[] = SHELFD_BINARY;
  std::vector<std::string> arg_store = options_.args;
  std::vector<char*> argv{binary};
  for (auto& a : arg_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  // A status cached from an earlier run would otherwise be reported for the new process.
  status_.reset();
  pid_ = fork();
  if (pid_ != 0) return;

  if (world_) enter_world(world_.get());
  // With stdout_fd given, this run writes no .stdout file, so stdout_text() and wait_for_stdout()
  // do not see its output.
  int o = options_.stdout_fd >= 0 ? options_.stdout_fd : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
  // Ignored signals stay ignored across exec, so inherited settings are reset before the requested
  // ones are applied.
  for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) signal(sig, SIG_DFL);
  for (int sig : options_.ignored_signals) signal(sig, SIG_IGN);
  // The signal mask also survives exec; a blocked SIGTERM would stay pending and stop() would time
  // out.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(binary, argv.data(), envp.data());
  _exit(127);
}

bool ServerProcess::start(milliseconds timeout) {
  // remove_all: a directory left in the marker's place by an aborted test
  // would fail every later start.
  std::error_code ec;
  fs::remove_all(marker_, ec);
  spawn();
  const auto deadline = Clock::now() + timeout;
  struct stat st {};
  while (Clock::now() < deadline) {
    if (::stat(marker_.c_str(), &st) == 0) return true;
    if (exit_status()) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return false;
}

std::optional<ExitStatus> ServerProcess::exit_status() {
  // A child can be reaped once, so the result is cached. The pid_ check keeps waitpid from being
  // called with -1, which would reap any child of the test.
  if (status_ || pid_ <= 0) return status_;
  int w = 0;
  if (waitpid(pid_, &w, WNOHANG) == pid_) status_ = decode(w);
  return status_;
}

std::optional<ExitStatus> ServerProcess::wait_exit(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Checked before the deadline, so even a zero timeout looks once.
    if (exit_status()) return status_;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kPollStep);
  }
}

std::optional<ExitStatus> ServerProcess::stop(int sig, milliseconds timeout) {
  // exit_status() reaps a server that has already ended, so the signal cannot go to an unrelated
  // process that was given its pid.
  if (pid_ > 0 && !exit_status()) kill(pid_, sig);
  return wait_exit(timeout);
}

int ServerProcess::connect() const {
  return world_ ? connect_loopback(world_->socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC)) : connect_server();
}

std::string ServerProcess::exchange(std::string_view tag, milliseconds timeout) const {
  return exchange_on(connect(), tag, timeout);
}

ProgramResult ServerProcess::run(const std::vector<std::string>& argv) const {
  // The raw world pointer stays valid because run_program returns after the child is done.
  return world_ ? run_program(argv, home_, enter_world, world_.get()) : run_program(argv, home_);
}

std::string ServerProcess::home_path(std::string_view rel) const { return home_ + "/" + std::string(rel); }

std::string ServerProcess::read_home_file(std::string_view rel) const { return read_file(home_path(rel)); }

std::string ServerProcess::stdout_text() const { return read_file(home_ + "/.stdout"); }

std::string ServerProcess::stderr_text() const { return read_file(home_ + "/.stderr"); }

bool ServerProcess::wait_for_stdout(std::string_view needle, milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (stdout_text().find(needle) != std::string::npos) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollStep);
  }
}

void enter_private_world(const char* program) {
  switch (isolate_from_running_servers(SHELFD_BUILD_DIR)) {
    case Isolation::OWN:
      return;
    case Isolation::BROKEN:
      std::fprintf(stderr, "%s: a private network and /tmp were made but could not be set up\n", program);
      std::exit(1);
    case Isolation::SHARED:
      // Sharing the port and /tmp is accepted as long as no server appears to be using them.
      if (!server_seems_to_run()) return;
      std::fprintf(stderr,
                   "%s: a shelfd is already running here (port 12345 or %s) and no private network could be "
                   "made for the tests, so none of them runs; it is left alone\n",
                   program, marker_path().c_str());
      std::exit(1);
  }
}

int connect_server() { return connect_loopback(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

bool send_all(int fd, std::string_view data) {
  // A short write counts as failure. MSG_NOSIGNAL turns a closed peer into an error instead of a
  // SIGPIPE that would end the test program.
  return send(fd, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

// The timeout covers the whole read, not each chunk: after 3 of 10 seconds, poll gets about 7000
// ms. The result can be shorter than count, or longer, since a recv takes whatever has arrived up
// to the buffer size.
std::string read_bytes(int fd, size_t count, milliseconds timeout) {
  std::string got;
  const auto deadline = Clock::now() + timeout;
  char buf[65536];
  while (got.size() < count) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms_left(deadline)) <= 0) break;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// SIZE_MAX is out of reach, so reading ends on close, error or timeout; the returned text does not
// tell which.
std::string read_until_close(int fd, milliseconds timeout) { return read_bytes(fd, SIZE_MAX, timeout); }

bool stays_silent(int fd, milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  // A close makes the socket readable too, so poll returns 0 just when the full wait passes with
  // neither data nor a close.
  return poll(&p, 1, static_cast<int>(wait.count())) == 0;
}

std::string exchange(std::string_view tag, milliseconds timeout) { return exchange_on(connect_server(), tag, timeout); }

}  // namespace e2e
