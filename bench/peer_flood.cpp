// shelfd_peer_flood: how long the owner's chats take with the kernel's TCP
// table full of connections in TIME_WAIT: alone, while the owner's browser
// holds many connections open that say nothing (a page that preconnects
// from many frames, renewed as the server closes them), and while another
// user floods the port: connecting and resetting from many threads,
// connecting and closing from as many, holding many silent connections open
// (renewed as the server closes them), and all three at once. Silent
// connections must keep no chat waiting, no flood may make the owner's
// connect wait for the kernel to repeat its SYN, and an owner's connection
// that stays silent for a while beside another user's silent ones keeps its
// time.
// Usage: shelfd_peer_flood SERVER [--requests=K] [--time-wait=N]
//        [--silent=N] [--threads=N] [--gap-us=N] [--other-silent=N]
//        [--only=LOAD]  (the floods whose names begin with LOAD, for a profile)
//        [--same-session=1]  (the other user's flood in the server's own
//        session, as no login puts it, for a comparison)
// Runs as root (the floods run as uid 65534), in a network of its own.
// Writes "time_wait N", "peer_check SECONDS" (one owner lookup of a
// connection of another user), "owner_chats LOAD MEDIAN P99 MAX" (seconds)
// for LOAD quiet, silent_N, reset_N, fin_N, other_silent_N and mix,
// "listen_drops LOAD N" (handshakes the kernel dropped at the full listen
// queue meanwhile) for each flood, and "owner_silent LOAD CLOSED OF" (owner's
// connections silent for 1.5 s, and how many of them the server closed) on
// stdout; progress goes to stderr.
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/loopback.h"
#include "bench/server_start.h"
#include "platform/socket_owner.h"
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

std::string flag_text(int argc, char** argv, std::string_view name) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]).starts_with(name)) return argv[i] + name.size();
  return "";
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

struct Figures {
  double median, p99, max;
};

// Median, 99th percentile and largest of `count` chats, `gap` apart, so
// that they meet the load at every point of its ups and downs; none when one
// failed.
std::optional<Figures> measure(int count, std::chrono::microseconds gap) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const double t = owner_chat();
    if (t < 0) return std::nullopt;
    times.push_back(t);
    std::this_thread::sleep_for(gap);
  }
  std::sort(times.begin(), times.end());
  return Figures{times[times.size() / 2], times[times.size() * 99 / 100], times.back()};
}

// A connection that never speaks, opened again at once each time the server
// closes it, `count` of them at all times, until `stop` is set.
void hold_silent(int count, const std::atomic<bool>& stop) {
  const sockaddr_in server = loopback("127.0.0.1", kServerPort);
  std::vector<pollfd> fds;
  for (int i = 0; i < count; ++i) fds.push_back({connect_to(server), POLLIN, 0});
  while (!stop) {
    if (poll(fds.data(), fds.size(), 10) <= 0) continue;
    for (pollfd& p : fds)
      if (p.fd < 0 || p.revents != 0) {
        if (p.fd >= 0) close(p.fd);
        p.fd = connect_to(server);
        p.revents = 0;
      }
  }
  for (const pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
}

// What another user does with the port, from a process of its own.
struct Flood {
  int resetting = 0;  // threads that connect and reset, as fast as they can
  int closing = 0;    // threads that connect and close (a FIN), as fast as they can
  int silent = 0;     // connections that never speak, renewed as they are closed
  bool own_session = true;
};

// Starts `f` as uid 65534, in a session of its own as another user's login
// gives them: the scheduler then shares the cores between the two users'
// sessions, not between the flood's threads and the server's one. It runs
// until stop_flood().
pid_t start_flood(const Flood& f) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if ((f.own_session && setsid() < 0) || setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
    _exit(2);
  const sockaddr_in server = loopback("127.0.0.1", kServerPort);
  std::vector<std::thread> threads;
  for (int i = 0; i < f.resetting + f.closing; ++i)
    threads.emplace_back([&server, reset = i < f.resetting] {
      const linger abort_close{1, 0};
      for (;;) {
        const int fd = connect_to(server);
        if (fd < 0) continue;
        if (reset) setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_close, sizeof abort_close);
        close(fd);
      }
    });
  const std::atomic<bool> never{false};
  if (f.silent > 0) hold_silent(f.silent, never);
  for (std::thread& t : threads) t.join();
  _exit(0);
}

void stop_flood(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Of `count` connections of the owner's, each silent for `silence` after its
// connect and then asked for a chat, how many the server had closed by then.
// They are opened 50 ms apart, so that they meet the load at many points.
int closed_while_silent(int count, std::chrono::milliseconds silence) {
  const sockaddr_in server = loopback("127.0.0.1", kServerPort);
  std::vector<std::pair<int, Clock::time_point>> conns;
  for (int i = 0; i < count; ++i) {
    conns.emplace_back(connect_to(server), Clock::now());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string_view hello = "<vyr cmd='chat' msg='Hello'>", bye = "<vyr cmd='add_bookmark'>";
  const std::string_view hi = "<vyr cmd='chat' msg='Hi browser'>";
  int closed = 0;
  for (const auto& [fd, at] : conns) {
    std::this_thread::sleep_until(at + silence);
    std::string got;
    char buf[256];
    if (fd >= 0 && send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(hello.size())) {
      pollfd p{fd, POLLIN, 0};
      while (got.size() < hi.size() && poll(&p, 1, 5000) == 1) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
      }
    }
    if (got != hi) ++closed;
    if (fd >= 0) {
      send(fd, bye.data(), bye.size(), MSG_NOSIGNAL);
      close(fd);
    }
  }
  return closed;
}

// The mean time of one owner lookup of a connection whose other end another
// user holds, with the table as full as the chats see it.
double peer_check_cost() {
  uint16_t port = 0;
  const int l = listen_loopback(port);
  const sockaddr_in at = loopback("127.0.0.1", port);
  int ready[2];
  if (l < 0 || pipe(ready) != 0) return -1;
  const pid_t other = fork();
  if (other == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    const int fd = connect_to(at);
    char byte = 0;
    if (fd < 0 || write(ready[1], &byte, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);  // a child that fails ends the read below
  char byte;
  const bool connected = read(ready[0], &byte, 1) == 1;
  const int conn = connected ? accept4(l, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  constexpr int kLookups = 2000;
  double seconds = -1;
  if (conn >= 0 && other_end_owner(conn) == kNobody) {
    const auto start = Clock::now();
    for (int i = 0; i < kLookups; ++i) other_end_owner(conn);
    seconds = std::chrono::duration<double>(Clock::now() - start).count() / kLookups;
  }
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  if (conn >= 0) close(conn);
  close(ready[0]);
  close(l);
  return seconds;
}

// One of the kernel's TCP counters in this network, from /proc/net/netstat
// (`table` "TcpExt:") or /proc/net/snmp ("Tcp:"); -1 when it is not there.
long tcp_counter(const char* file, std::string_view table, std::string_view name) {
  std::ifstream in(file);
  std::string names, values;
  while (std::getline(in, names) && std::getline(in, values)) {
    if (!names.starts_with(table)) continue;
    std::istringstream n(names), v(values);
    std::string key, value;
    while (n >> key && v >> value)
      if (key == name) return std::strtol(value.c_str(), nullptr, 10);
  }
  return -1;
}

// SYNs and handshakes dropped at a full listen queue (ListenDrops counts
// ListenOverflows too), connections the listener took in, and SYNs answered
// with a cookie since the queue of handshakes was full.
struct QueueCounts {
  long drops, overflows, opened, cookies;
};
QueueCounts queue_counts() {
  return {tcp_counter("/proc/net/netstat", "TcpExt:", "ListenDrops"),
          tcp_counter("/proc/net/netstat", "TcpExt:", "ListenOverflows"),
          tcp_counter("/proc/net/snmp", "Tcp:", "PassiveOpens"),
          tcp_counter("/proc/net/netstat", "TcpExt:", "TCPReqQFullDoCookies")};
}

void print_figures(const std::string& load, const Figures& f) {
  std::printf("owner_chats %s %.6f %.6f %.6f\n", load.c_str(), f.median, f.p99, f.max);
}

// What the owner saw while another user flooded the port.
struct Flooded {
  std::string load;
  std::optional<Figures> chats;
  long drops = -1;
  std::optional<int> closed_silent;  // of kSilentProbes
};
constexpr int kSilentProbes = 20;
constexpr std::chrono::milliseconds kProbeSilence{1500};

// The owner's chats under `f`, and with `probe_silent` the owner's silent
// connections too, with the handshakes the kernel dropped meanwhile.
Flooded under_flood(const std::string& load, const Flood& f, int requests, std::chrono::microseconds gap,
                    bool probe_silent) {
  note(load + ": another user with " + std::to_string(f.resetting) + " threads resetting, " +
       std::to_string(f.closing) + " closing, " + std::to_string(f.silent) + " silent connections");
  const pid_t flood = start_flood(f);
  // Time for the silent ones to fill the listener's queue of handshakes.
  std::this_thread::sleep_for(std::chrono::milliseconds(f.silent > 0 ? 1500 : 200));
  Flooded out;
  out.load = load;
  const QueueCounts before = queue_counts();
  const auto start = Clock::now();
  out.chats = measure(requests, gap);
  if (probe_silent) out.closed_silent = closed_while_silent(kSilentProbes, kProbeSilence);
  const QueueCounts after = queue_counts();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  stop_flood(flood);
  out.drops = after.drops - before.drops;
  note(load + ": in " + std::to_string(seconds) + " s the listener took " + std::to_string(after.opened - before.opened) +
       " connections, answered " + std::to_string(after.cookies - before.cookies) + " SYNs with a cookie, and dropped " +
       std::to_string(out.drops) + " SYNs or handshakes at the full queue (" +
       std::to_string(after.overflows - before.overflows) + " of them with the accept queue full)");
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]).starts_with("--")) {
    std::fprintf(stderr,
                 "usage: shelfd_peer_flood SERVER [--requests=K] [--time-wait=N] [--silent=N] [--threads=N] "
                 "[--gap-us=N] [--other-silent=N] [--only=LOAD] [--same-session=1]\n");
    return 2;
  }
  const Program server = open_program(argv[1]);
  const int requests = static_cast<int>(flag_value(argc, argv, "--requests=", 1000));
  const long time_wait = flag_value(argc, argv, "--time-wait=", 60000);
  const int silent = static_cast<int>(flag_value(argc, argv, "--silent=", 120));
  const int threads = static_cast<int>(flag_value(argc, argv, "--threads=", 64));
  const std::chrono::microseconds gap(flag_value(argc, argv, "--gap-us=", 2000));
  const int other_silent = static_cast<int>(flag_value(argc, argv, "--other-silent=", 300));
  const std::string only = flag_text(argc, argv, "--only=");
  const bool own_session = flag_value(argc, argv, "--same-session=", 0) == 0;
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
  const double check = peer_check_cost();
  const auto quiet = measure(requests, gap);

  note(std::to_string(silent) + " silent connections of the owner's, renewed as they are closed");
  std::atomic<bool> stop{false};
  std::thread holder([&] { hold_silent(silent, stop); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto held = measure(requests, gap);
  stop = true;
  holder.join();

  const std::string n = std::to_string(threads);
  struct Load {
    std::string name;
    Flood flood;
    bool probe_silent;
  };
  const Load loads[] = {
      {"reset_" + n, {.resetting = threads, .own_session = own_session}, false},
      {"fin_" + n, {.closing = threads, .own_session = own_session}, false},
      {"other_silent_" + std::to_string(other_silent), {.silent = other_silent, .own_session = own_session}, true},
      {"mix",
       {.resetting = threads / 2, .closing = threads / 2, .silent = other_silent, .own_session = own_session},
       true},
  };
  std::vector<Flooded> floods;
  for (const Load& l : loads)
    if (l.name.starts_with(only)) floods.push_back(under_flood(l.name, l.flood, requests, gap, l.probe_silent));
  const bool alive = still_running(shelfd);
  kill(shelfd, SIGTERM);
  waitpid(shelfd, nullptr, 0);
  std::filesystem::remove_all(home);
  bool failed = !quiet || !held || !alive || check < 0;
  for (const Flooded& f : floods) failed = failed || !f.chats;
  if (failed) {
    note("a request of the owner failed");
    return 1;
  }
  std::printf("time_wait %ld\npeer_check %.9f\n", in_time_wait, check);
  print_figures("quiet", *quiet);
  print_figures("silent_" + std::to_string(silent), *held);
  for (const Flooded& f : floods) {
    print_figures(f.load, *f.chats);
    std::printf("listen_drops %s %ld\n", f.load.c_str(), f.drops);
    if (f.closed_silent) std::printf("owner_silent %s %d %d\n", f.load.c_str(), *f.closed_silent, kSilentProbes);
  }
  return 0;
}
