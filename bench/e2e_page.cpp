// shelfd_e2e_page: the bookmarks page of a 10k-URL file, asked for K times
// over loopback from
//   - the real server (started with a private HOME),
//   - a baseline in this program that sends the same fragments with the same
//     number of send calls, under each choice of socket options that leaves
//     the send calls as they are: what one send per fragment allows at best,
//   - optionally a static file server sending the same page bytes as a file.
// Usage: shelfd_e2e_page SERVER [NGINX] [--requests=K] [--urls=N]
// The targets take turns, one request each, and every request is timed on
// its own: the machine's other work then falls on all of them alike, and the
// median request of each is its typical cost (the fastest one is a lucky
// outlier). Writes
// "e2e NAME BEST_SECONDS MEDIAN_SECONDS BYTES_PER_RESPONSE" lines on stdout,
// "e2e_sends N" and "e2e_check identical" or "e2e_check differs"; progress
// goes to stderr.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/fixture.h"
#include "bench/loopback.h"
#include "pages/bookmarks_page.h"
#include "protocol/connection.h"
#include "protocol/send.h"
#include "store/bm_file.h"
#include "tests/support/isolation.h"

namespace {
constexpr uint16_t kServerPort = 12345;
constexpr std::string_view kPageUrl = "vyr:/bm/";

using Clock = std::chrono::steady_clock;

void note(const std::string& s) { std::fprintf(stderr, "shelfd_e2e_page: %s\n", s.c_str()); }

// Every send call the page makes, start tag and header included, each as the
// record it was sent as.
std::optional<std::vector<std::string>> capture_fragments(const std::string& bm_path) {
  BmStore store;
  store.bm_path = bm_path;
  if (bm_load(store) != 0) return std::nullopt;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return std::nullopt;
  std::vector<std::string> records;
  std::thread reader([&] {
    std::vector<char> buf(1 << 20);
    for (;;) {
      const ssize_t n = recv(sv[1], buf.data(), buf.size(), 0);
      if (n <= 0) break;
      records.emplace_back(buf.data(), static_cast<size_t>(n));
    }
  });
  std::string row;
  SocketConnection conn(sv[0]);
  const bool ok = send_page_start(conn, kPageUrl) == 0 && send_bookmarks_page(store, row, conn) == 0;
  close(sv[0]);
  reader.join();
  close(sv[1]);
  if (!ok) return std::nullopt;
  return records;
}

enum class SocketChoice { plain, nodelay, cork };

const char* choice_name(SocketChoice c) {
  switch (c) {
    case SocketChoice::plain: return "baseline_plain";
    case SocketChoice::nodelay: return "baseline_nodelay";
    case SocketChoice::cork: return "baseline_cork";
  }
  return "";
}

// Answers every connection as the server does, one read and then the page,
// but from fragments made in advance: one send call per fragment. It runs in
// a process of its own, as the server does, so that both pay the same for
// crossing between processes.
class BaselineServer {
 public:
  BaselineServer(const std::vector<std::string>& fragments, SocketChoice choice) {
    const int fd = listen_loopback(port_);
    if (fd < 0) return;
    pid_ = fork();
    if (pid_ == 0) serve(fd, fragments, choice);
    close(fd);
  }
  ~BaselineServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool ok() const { return pid_ > 0; }
  uint16_t port() const { return port_; }

 private:
  [[noreturn]] static void serve(int listener, const std::vector<std::string>& fragments, SocketChoice choice) {
    std::vector<char> buf(16385);
    for (;;) {
      const int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) _exit(1);
      const int on = 1;
      if (choice == SocketChoice::nodelay) setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      if (choice == SocketChoice::cork) setsockopt(conn, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
      if (recv(conn, buf.data(), buf.size() - 1, 0) > 0)
        for (const std::string& f : fragments)
          if (send(conn, f.data(), f.size(), MSG_NOSIGNAL) < 0) break;
      close(conn);
    }
  }

  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// A program to run, opened before the move to a /tmp of our own, which hides
// whatever lay under the machine's /tmp.
struct Program {
  std::string path;
  int fd;
};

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
  fexecve(program.fd, args.data(), environ);
  _exit(127);
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

bool still_running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// Waits until nothing listens on the server's port (an end-to-end test may
// be using it), then starts the server and waits for its marker file. The
// port is never connected to before the marker is there: a probe that closes
// would end the server.
pid_t start_server(const Program& server, const std::string& home) {
  const std::string marker = std::string("/tmp/bm.") + getpwuid(getuid())->pw_name;
  const auto give_up = Clock::now() + std::chrono::seconds(120);
  while (port_listened_on(kServerPort)) {
    if (Clock::now() > give_up) {
      note("port 12345 stays in use");
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  unlink(marker.c_str());  // stale: no server listens, and a new one removes it anyway
  const pid_t pid = spawn(server, {}, home, home + "/server.log");
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!exists(marker)) {
    if (!still_running(pid) || Clock::now() > deadline) {
      std::ifstream log(home + "/server.log");
      note("the server did not come up: " + std::string(std::istreambuf_iterator<char>(log), {}));
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pid;
}

pid_t start_nginx(const Program& nginx, const std::string& prefix, const std::string& page,
                  uint16_t& port) {
  std::filesystem::create_directories(prefix + "/html");
  std::filesystem::create_directories(prefix + "/logs");
  if (write_file(prefix + "/html/page.html", page) != 0) return -1;
  const int probe = listen_loopback(port);
  if (probe < 0) return -1;
  close(probe);
  const std::string conf =
      "master_process off;\n"
      "daemon off;\n"
      "worker_processes 1;\n"
      "pid " + prefix + "/nginx.pid;\n"
      "error_log " + prefix + "/logs/error.log;\n"
      "events { worker_connections 256; }\n"
      "http {\n"
      "  access_log off;\n"
      "  sendfile on;\n"
      "  tcp_nopush on;\n"
      "  keepalive_timeout 0;\n"
      "  client_body_temp_path " + prefix + "/tmp;\n"
      "  proxy_temp_path " + prefix + "/tmp;\n"
      "  fastcgi_temp_path " + prefix + "/tmp;\n"
      "  uwsgi_temp_path " + prefix + "/tmp;\n"
      "  scgi_temp_path " + prefix + "/tmp;\n"
      "  types { text/html html; }\n"
      "  server { listen 127.0.0.1:" + std::to_string(port) + "; root " + prefix + "/html; }\n"
      "}\n";
  std::filesystem::create_directories(prefix + "/tmp");
  if (write_file(prefix + "/nginx.conf", conf) != 0) return -1;
  const pid_t pid = spawn(nginx, {"-p", prefix, "-e", prefix + "/logs/error.log", "-c", prefix + "/nginx.conf"},
                          prefix, prefix + "/logs/stdout.log");
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!port_listened_on(port)) {
    if (!still_running(pid) || Clock::now() > deadline) {
      note("nginx did not come up; see " + prefix + "/logs/error.log");
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pid;
}

void stop(pid_t pid, int sig) {
  if (pid <= 0) return;
  kill(pid, sig);
  waitpid(pid, nullptr, 0);
}

struct Target {
  std::string name;
  uint16_t port;
  std::string request;
  std::vector<double> seconds = {};  // one per request
  long bytes = 0;                    // per response, the same for every response
};

// One request, timed; false when it failed or got an answer of another
// length than the first one.
bool time_request(Target& t) {
  const auto start = Clock::now();
  const long n = fetch_once(t.port, t.request);
  t.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  if (n <= 0 || (t.bytes != 0 && n != t.bytes)) return false;
  t.bytes = n;
  return true;
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

long flag_value(int argc, char** argv, std::string_view name, long fallback) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view a = argv[i]; a.starts_with(name)) return std::strtol(argv[i] + name.size(), nullptr, 10);
  return fallback;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<Program> programs;
  for (int i = 1; i < argc; ++i)
    if (!std::string_view(argv[i]).starts_with("--")) programs.push_back(open_program(argv[i]));
  if (programs.empty()) {
    std::fprintf(stderr, "usage: shelfd_e2e_page SERVER [NGINX] [--requests=K] [--urls=N]\n");
    return 2;
  }
  const int requests = static_cast<int>(flag_value(argc, argv, "--requests=", 300));
  const size_t urls = static_cast<size_t>(flag_value(argc, argv, "--urls=", 10000));

  for (const Program& p : programs)
    if (p.fd < 0) {
      note("cannot open " + p.path);
      return 2;
    }

  const Isolation isolation = isolate_from_running_servers(nullptr);
  if (isolation == Isolation::broken) {
    note("a namespace was made but could not be set up");
    return 1;
  }
  if (isolation == Isolation::shared) note("running in the machine's own network and /tmp");

  char tmpl[] = "/tmp/shelfd-e2e.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string home = tmpl;
  std::filesystem::create_directories(home + "/.morvu");
  const std::string bm_path = home + "/.morvu/bm.txt";
  if (write_file(bm_path, fixture_file_text(make_fixture(urls))) != 0) return 1;

  int status = 1;
  const auto fragments = capture_fragments(bm_path);
  if (!fragments) {
    note("the page could not be made in-process");
  } else {
    std::string whole, page;
    for (size_t i = 0; i < fragments->size(); ++i) {
      whole += (*fragments)[i];
      if (i >= 2) page += (*fragments)[i];
    }
    std::vector<std::unique_ptr<BaselineServer>> baselines;
    std::vector<Target> targets;
    const std::string open_url = "<vyr cmd='open_url' url='" + std::string(kPageUrl) + "'>";
    for (SocketChoice c : {SocketChoice::plain, SocketChoice::nodelay, SocketChoice::cork}) {
      baselines.push_back(std::make_unique<BaselineServer>(*fragments, c));
      if (baselines.back()->ok()) targets.push_back({choice_name(c), baselines.back()->port(), open_url});
    }
    uint16_t nginx_port = 0;
    const pid_t nginx = programs.size() > 1 ? start_nginx(programs[1], home + "/nginx", page, nginx_port) : -1;
    if (nginx > 0)
      targets.push_back({"nginx", nginx_port, "GET /page.html HTTP/1.0\r\nHost: localhost\r\n\r\n"});
    const pid_t server = start_server(programs[0], home);
    if (server > 0 && still_running(server)) {
      std::string first;
      fetch_once(kServerPort, open_url, &first);
      std::printf("e2e_sends %zu\n", fragments->size());
      std::printf("e2e_check %s\n", first == whole ? "identical" : "differs");
      if (first != whole) note("the server's page differs from the in-process page");
      targets.insert(targets.begin(), {"shelfd", kServerPort, open_url});
      status = 0;
      for (int r = 0; r < requests && status == 0; ++r)
        for (Target& t : targets)
          if (!time_request(t)) {
            note("a request to " + t.name + " failed or was answered differently");
            status = 1;
            break;
          }
      // A server that ended (a second one on the port, say) leaves another
      // program answering: none of the figures would be ours.
      if (!still_running(server)) {
        note("the server ended during the run");
        status = 1;
      }
      stop(server, SIGTERM);
      if (status == 0)
        for (const Target& t : targets)
          std::printf("e2e %s %.9g %.9g %ld\n", t.name.c_str(), quantile(t.seconds, 0), quantile(t.seconds, 0.5),
                      t.bytes);
    }
    stop(nginx, SIGQUIT);
  }
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return status;
}
