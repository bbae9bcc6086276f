// shelfd_peer_flood: how long the owner's requests take while another user
// connects and closes in a loop and the kernel's TCP table is full of
// connections in TIME_WAIT. Every connection of the flood is refused, and
// the check that refuses it must not cost a scan of the whole table.
// Usage: shelfd_peer_flood SERVER [--requests=K] [--time-wait=N]
// Runs as root (the flood runs as uid 65534), in a network of its own.
// Writes "peer_flood TIME_WAIT QUIET_MEDIAN QUIET_MAX FLOOD_MEDIAN FLOOD_MAX"
// (seconds) on stdout; progress goes to stderr.
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/server_start.h"
#include "tests/support/isolation.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr uint16_t kServerPort = 12345;
constexpr uid_t kNobody = 65534;

void note(const std::string& s) { std::fprintf(stderr, "shelfd_peer_flood: %s\n", s.c_str()); }

long flag_value(int argc, char** argv, std::string_view name, long fallback) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a(argv[i]);
    if (a.starts_with(name)) return std::strtol(argv[i] + name.size(), nullptr, 10);
  }
  return fallback;
}

sockaddr_in loopback(const char* address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address, &a.sin_addr);
  return a;
}

int connect_to(const sockaddr_in& to, const sockaddr_in* from = nullptr) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (from != nullptr) bind(fd, reinterpret_cast<const sockaddr*>(from), sizeof *from);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Leaves `count` connections in TIME_WAIT on a listener of this program's
// own, which closes each first; the clients come from many loopback
// addresses, since one pair of addresses has only so many ports.
void fill_time_wait(long count) {
  const int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at = loopback("127.0.0.1", 0);
  bind(l, reinterpret_cast<sockaddr*>(&at), sizeof at);
  listen(l, 1024);
  socklen_t len = sizeof at;
  getsockname(l, reinterpret_cast<sockaddr*>(&at), &len);
  for (long i = 0; i < count; ++i) {
    const std::string from = "127.0." + std::to_string(1 + i / 20000) + "." + std::to_string(2 + i % 200);
    const sockaddr_in source = loopback(from.c_str(), 0);
    const int c = connect_to(at, &source);
    const int s = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
    if (s >= 0) close(s);
    if (c >= 0) {
      char byte;
      recv(c, &byte, 1, 0);  // the listener's close
      close(c);
    }
  }
  close(l);
}

long time_wait_count() {
  std::ifstream stat("/proc/net/sockstat");
  std::string word;
  while (stat >> word)
    if (word == "tw") {
      long n = 0;
      stat >> n;
      return n;
    }
  return -1;
}

// One chat as the browser has it: the greeting, the reply, and the tag that
// makes the server close. Seconds, or -1 when it failed.
double owner_chat() {
  const auto start = Clock::now();
  const int fd = connect_to(loopback("127.0.0.1", kServerPort));
  if (fd < 0) return -1;
  const std::string_view hello = "<vyr cmd='chat' msg='Hello'>", bye = "<vyr cmd='add_bookmark'>";
  const std::string_view hi = "<vyr cmd='chat' msg='Hi browser'>";
  std::string got;
  char buf[256];
  send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
  while (got.size() < hi.size()) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  send(fd, bye.data(), bye.size(), MSG_NOSIGNAL);
  while (recv(fd, buf, sizeof buf, 0) > 0) {
  }
  close(fd);
  return got == hi ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
}

// Median and largest of `count` chats; none when one failed.
std::optional<std::pair<double, double>> measure(int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const double t = owner_chat();
    if (t < 0) return std::nullopt;
    times.push_back(t);
  }
  std::sort(times.begin(), times.end());
  return std::pair{times[times.size() / 2], times.back()};
}

// Another user connecting and closing as fast as it can, until killed.
pid_t start_flood() {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
  const sockaddr_in server = loopback("127.0.0.1", kServerPort);
  for (;;) {
    const int fd = connect_to(server);
    if (fd >= 0) close(fd);
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]).starts_with("--")) {
    std::fprintf(stderr, "usage: shelfd_peer_flood SERVER [--requests=K] [--time-wait=N]\n");
    return 2;
  }
  const Program server = open_program(argv[1]);
  const int requests = static_cast<int>(flag_value(argc, argv, "--requests=", 200));
  const long time_wait = flag_value(argc, argv, "--time-wait=", 60000);
  if (server.fd < 0) {
    note(std::string("cannot open ") + argv[1]);
    return 2;
  }
  if (geteuid() != 0) {
    note("the flood runs as another user, which needs root; nothing measured");
    return 0;
  }
  // The flood and the full table must not reach the machine's own network.
  if (isolate_from_running_servers(nullptr) != Isolation::OWN) {
    note("no network of its own could be had; nothing measured");
    return 1;
  }
  char tmpl[] = "/tmp/shelfd-flood.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string home = tmpl;
  std::filesystem::create_directories(home + "/.morvu");
  std::ofstream(home + "/.morvu/bm.txt") << ":s0: Unclassified\n";

  std::string why;
  const pid_t shelfd = start_server(server, home, why);
  if (shelfd < 0) {
    note(why);
    return 1;
  }
  note("filling the TCP table with " + std::to_string(time_wait) + " connections in TIME_WAIT");
  fill_time_wait(time_wait);
  const long in_time_wait = time_wait_count();
  const auto quiet = measure(requests);
  const pid_t flood = start_flood();
  const auto flooded = measure(requests);
  kill(flood, SIGKILL);
  waitpid(flood, nullptr, 0);
  const bool alive = still_running(shelfd);
  kill(shelfd, SIGTERM);
  waitpid(shelfd, nullptr, 0);
  std::filesystem::remove_all(home);
  if (!quiet || !flooded || !alive) {
    note("a request of the owner failed");
    return 1;
  }
  std::printf("peer_flood %ld %.6f %.6f %.6f %.6f\n", in_time_wait, quiet->first, quiet->second, flooded->first,
              flooded->second);
  return 0;
}
