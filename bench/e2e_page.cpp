// shelfd_e2e_page: the bookmarks page and the modify page of a store of N
// URLs, asked for over loopback from
//   - the real server (started with a private HOME),
//   - a baseline in this program that sends the same answer, made in
//     advance, in 64 KB writes: what the wire allows at best,
//   - optionally a static file server sending the same page bytes as a file.
// Usage: shelfd_e2e_page SERVER [NGINX] [--sizes=N,N,...]
// The targets take turns, one request each, and every request is timed on
// its own: the machine's other work then falls on all of them alike, and the
// median request of each is its typical cost (the fastest one is a lucky
// outlier). The servers are started afresh for each of a few rounds. Writes "e2e PAGE N NAME BEST_SECONDS MEDIAN_SECONDS
// BYTES_PER_RESPONSE" lines on stdout and, per page and size,
// "e2e_check PAGE N identical" or "... differs"; progress goes to stderr.
#include <fcntl.h>
#include <netinet/in.h>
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
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/fixture.h"
#include "bench/loopback.h"
#include "bench/server_start.h"
#include "edit/edit_state.h"
#include "pages/bookmarks_page.h"
#include "pages/modify_pages.h"
#include "pages/page_buffers.h"
#include "protocol/connection.h"
#include "protocol/send.h"
#include "store/bm_file.h"
#include "tests/support/isolation.h"

namespace {
constexpr uint16_t kServerPort = 12345;
constexpr std::string_view kPageUrl = "vyr:/bm/";
constexpr std::string_view kModifyUrl = "vyr:/bm/modify";
constexpr size_t kBaselineWrite = 64 * 1024;

using Clock = std::chrono::steady_clock;

void note(const std::string& s) { std::fprintf(stderr, "shelfd_e2e_page: %s\n", s.c_str()); }

// The two answers as the server writes them, start tag and header included,
// made in this process by the same code through a socket.
struct Answers {
  std::string bookmarks;
  std::string modify;
};

std::optional<std::string> capture(const std::function<bool(Connection&)>& write) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return std::nullopt;
  std::string bytes;
  std::thread reader([&] {
    std::vector<char> buf(1 << 20);
    for (ssize_t n; (n = recv(sv[1], buf.data(), buf.size(), 0)) > 0;) bytes.append(buf.data(), static_cast<size_t>(n));
  });
  bool ok = false;
  {
    SendBuffer buffer;
    SocketConnection conn(sv[0], buffer);
    ok = write(conn);
  }
  close(sv[0]);
  reader.join();
  close(sv[1]);
  if (!ok) return std::nullopt;
  return bytes;
}

std::optional<Answers> capture_answers(const std::string& bm_path) {
  BmStore store;
  store.bm_path = bm_path;
  if (bm_load(store, posix_file_ops()) != 0) return std::nullopt;
  PageBuffers bufs;
  EditState edit;
  auto bookmarks = capture([&](Connection& c) {
    return send_page_start(c, kPageUrl) == 0 && send_bookmarks_page(store, bufs.bookmarks, c) == 0;
  });
  auto modify = capture([&](Connection& c) {
    return send_page_start(c, kModifyUrl) == 0 && send_modify_page(store, bufs.modify, c) == 0;
  });
  if (!bookmarks || !modify) return std::nullopt;
  return Answers{std::move(*bookmarks), std::move(*modify)};
}

// The HTML after the start tag and the header, as a file server sends it.
std::string page_of(const std::string& answer) {
  const size_t at = answer.find(page_header);
  return at == std::string::npos ? std::string() : answer.substr(at + page_header.size());
}

// Answers every connection as the server does, one read and then the
// answer its open_url asks for, but from bytes made in advance and sent in
// 64 KB writes. It runs in a process of its own, as the server does, so that
// both pay the same for crossing between processes.
class BaselineServer {
 public:
  explicit BaselineServer(const Answers& answers) {
    const int fd = listen_loopback(port_);
    if (fd < 0) return;
    pid_ = fork();
    if (pid_ == 0) serve(fd, answers);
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
  [[noreturn]] static void serve(int listener, const Answers& answers) {
    std::vector<char> buf(16385);
    for (;;) {
      const int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) _exit(1);
      const ssize_t got = recv(conn, buf.data(), buf.size() - 1, 0);
      if (got > 0) {
        const bool modify = std::string_view(buf.data(), static_cast<size_t>(got)).find(kModifyUrl) !=
                            std::string_view::npos;
        const std::string& answer = modify ? answers.modify : answers.bookmarks;
        for (size_t at = 0; at < answer.size();) {
          const ssize_t n =
              send(conn, answer.data() + at, std::min(kBaselineWrite, answer.size() - at), MSG_NOSIGNAL);
          if (n < 0) break;
          at += static_cast<size_t>(n);
        }
      }
      close(conn);
    }
  }

  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

pid_t start_nginx(const Program& nginx, const std::string& prefix, const Answers& answers, uint16_t& port) {
  std::filesystem::create_directories(prefix + "/html");
  std::filesystem::create_directories(prefix + "/logs");
  if (write_file(prefix + "/html/bookmarks.html", page_of(answers.bookmarks)) != 0 ||
      write_file(prefix + "/html/modify.html", page_of(answers.modify)) != 0)
    return -1;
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

std::vector<size_t> sizes_flag(int argc, char** argv) {
  std::vector<size_t> sizes;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (!a.starts_with("--sizes=")) continue;
    for (const char* p = argv[i] + 8; *p != '\0';) {
      char* end = nullptr;
      sizes.push_back(std::strtoul(p, &end, 10));
      p = *end == ',' ? end + 1 : end;
      if (end == p && *p != '\0') break;
    }
  }
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  return sizes;
}

// Where the system places each process, and so how near its reader's cache
// it runs, holds for the life of the process and moves a run's figures by
// up to a third. Every server is therefore started afresh for each round,
// and the requests of all rounds are pooled.
constexpr int kRounds = 3;

// Enough requests per round for a steady median, in about the same time at
// every size.
int requests_at(size_t urls) {
  if (urls <= 10000) return 100;
  if (urls <= 100000) return 14;
  return 4;
}

std::string open_url_tag(std::string_view url) { return "<vyr cmd='open_url' url='" + std::string(url) + "'>"; }

std::string http_get(const char* file) { return std::string("GET /") + file + " HTTP/1.0\r\nHost: localhost\r\n\r\n"; }

struct Page {
  const char* name;
  std::string request;
  const std::string& answer;
  const char* file;
  std::vector<Target> targets = {};
};

// One round: every server started afresh, one request of each page from
// each untimed (the first loads the store; in the first round it is
// checked against the page made here), then the timed requests in turn.
int measure_round(const std::vector<Program>& programs, const std::string& home, size_t urls,
                  const Answers& answers, std::span<Page> pages, bool check) {
  auto is_nginx = [](const Target& t) { return t.name == "nginx"; };
  BaselineServer baseline(answers);
  uint16_t nginx_port = 0;
  const bool with_nginx = std::ranges::any_of(pages[0].targets, is_nginx);
  const pid_t nginx = with_nginx ? start_nginx(programs[1], home + "/nginx", answers, nginx_port) : -1;
  // Without nginx the figures still stand; they only lack the comparison.
  if (with_nginx && nginx < 0)
    for (Page& p : pages) std::erase_if(p.targets, is_nginx);
  std::string why;
  const pid_t server = start_server(programs[0], home, why);
  if (server < 0) note(why);
  int status = server > 0 && baseline.ok() ? 0 : 1;
  for (Page& p : pages) {
    if (status != 0) break;
    for (Target& t : p.targets) {
      if (t.name == "baseline_64k") t.port = baseline.port();
      if (is_nginx(t)) t.port = nginx_port;
      std::string first;
      fetch_once(t.port, t.request, check && t.name == "shelfd" ? &first : nullptr);
      if (!check || t.name != "shelfd") continue;
      std::printf("e2e_check %s %zu %s\n", p.name, urls, first == p.answer ? "identical" : "differs");
      if (first != p.answer) note(std::string("the server's ") + p.name + " page differs from the in-process one");
    }
  }
  for (int r = 0; r < requests_at(urls) && status == 0; ++r)
    for (Page& p : pages)
      for (Target& t : p.targets)
        if (status == 0 && !time_request(t)) {
          note("a request to " + t.name + " failed or was answered differently");
          status = 1;
        }
  // A server that ended (a second one on the port, say) leaves another
  // program answering: none of the figures would be ours.
  if (server > 0 && !still_running(server)) {
    note("the server ended during the run");
    status = 1;
  }
  stop(server, SIGTERM);
  stop(nginx, SIGQUIT);
  std::error_code ec;
  std::filesystem::remove_all(home + "/nginx", ec);
  return status;
}

// Both pages of a store of `urls` URLs from every target; 0 when every
// request was answered alike.
int measure_size(const std::vector<Program>& programs, const std::string& home, size_t urls) {
  const std::string bm_path = home + "/.morvu/bm.txt";
  if (write_file(bm_path, fixture_file_text(make_fixture(urls))) != 0) return 1;
  const auto answers = capture_answers(bm_path);
  if (!answers) {
    note("the pages could not be made in-process");
    return 1;
  }
  Page pages[] = {{"bookmarks", open_url_tag(kPageUrl), answers->bookmarks, "bookmarks.html"},
                  {"modify", open_url_tag(kModifyUrl), answers->modify, "modify.html"}};

  for (Page& p : pages) {
    p.targets.push_back({"shelfd", kServerPort, p.request});
    p.targets.push_back({"baseline_64k", 0, p.request});
    if (programs.size() > 1) p.targets.push_back({"nginx", 0, http_get(p.file)});
  }
  int status = 0;
  for (int round = 0; round < kRounds && status == 0; ++round)
    status = measure_round(programs, home, urls, *answers, pages, round == 0);
  if (status == 0)
    for (const Page& p : pages)
      for (const Target& t : p.targets)
        std::printf("e2e %s %zu %s %.9g %.9g %ld\n", p.name, urls, t.name.c_str(), quantile(t.seconds, 0),
                    quantile(t.seconds, 0.5), t.bytes);
  std::fflush(stdout);
  return status;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<Program> programs;
  for (int i = 1; i < argc; ++i)
    if (!std::string_view(argv[i]).starts_with("--")) programs.push_back(open_program(argv[i]));
  if (programs.empty()) {
    std::fprintf(stderr, "usage: shelfd_e2e_page SERVER [NGINX] [--sizes=N,N,...]\n");
    return 2;
  }
  for (const Program& p : programs)
    if (p.fd < 0) {
      note("cannot open " + p.path);
      return 2;
    }

  const Isolation isolation = isolate_from_running_servers(nullptr);
  if (isolation == Isolation::BROKEN) {
    note("a namespace was made but could not be set up");
    return 1;
  }
  if (isolation == Isolation::SHARED) note("running in the machine's own network and /tmp");

  char tmpl[] = "/tmp/shelfd-e2e.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string home = tmpl;
  std::filesystem::create_directories(home + "/.morvu");
  int status = 0;
  for (size_t urls : sizes_flag(argc, argv)) {
    note("pages of " + std::to_string(urls) + " URLs");
    if (measure_size(programs, home, urls) != 0) status = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return status;
}
