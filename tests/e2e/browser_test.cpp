// A real browser on the user's machine: headless Chromium opens pages, served
// by this test from another loopback port, that turn the browser against the
// bookmarks server. None of them changes the bookmarks, stops the server or
// keeps it from answering the next client.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "server_process.h"

namespace {
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr const char* kChromium = "/usr/bin/chromium";
const std::string kFile = ":s0: Unclassified\n:s1: News\ns0 http://a.example/ A\ns1 http://b.example/ B\n";
constexpr std::string_view kHi = "<vyr cmd='chat' msg='Hi browser'>";
const std::string kTarget = "127.0.0.1:12345";

// The attacker's site: each page aims one kind of request at the server.
struct Attack {
  const char* name;
  std::string body;  // inside <body>
  bool reaches_server_as_web_request;
};

const Attack kAttacks[] = {
    {"form POST as text/plain",
     "<form method='POST' action='http://" + kTarget + "/' enctype='text/plain'>"
     "<input type='hidden' name=\"<vyr cmd='open_url' url='vyr:/bm/modify?operation=delete&submit=submit.&s0=on"
     "&s1=on'>\" value=''></form><script>document.forms[0].submit()</script>",
     true},
    {"fetch POST",
     "<script>fetch('http://" + kTarget + "/', {method: 'POST', mode: 'no-cors', "
     "body: \"<vyr cmd='add_bookmark' url='http://planted.example/' title='Planted'>\"})</script>",
     true},
    {"image", "<img src='http://" + kTarget + "/pixel.png'>", true},
    {"https image", "<img src='https://" + kTarget + "/pixel.png'>", true},
    {"WebSocket", "<script>new WebSocket('ws://" + kTarget + "/')</script>", true},
    {"preconnect", "<link rel='preconnect' href='http://" + kTarget + "'>", false},
};

// A one-thread HTTP server for the attack pages on a port of its own.
class PageServer {
 public:
  explicit PageServer(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 16) != 0) return;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~PageServer() {
    shutdown(listener_, SHUT_RDWR);  // wakes the accept
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  void serve() {
    for (;;) {
      const int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      std::string request;
      char buf[4096];
      ssize_t n;
      while (request.find("\r\n\r\n") == std::string::npos && (n = recv(c, buf, sizeof buf, 0)) > 0)
        request.append(buf, static_cast<size_t>(n));
      const size_t path_start = request.find(' ') + 1;
      const std::string path = request.substr(path_start, request.find(' ', path_start) - path_start);
      const auto page = pages_.find(path);
      const std::string body = page == pages_.end() ? "" : page->second;
      const std::string answer = std::string(page == pages_.end() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
                                 "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + body;
      send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      close(c);
    }
  }
  std::map<std::string, std::string> pages_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

// Runs Chromium on `url` until it has run the page's scripts and printed the
// page, in a process group of its own that is ended whole afterwards.
// Returns the exit status, or -1 when it had to be killed.
int run_chromium(const std::string& url, const std::string& profile, const std::string& log) {
  std::vector<std::string> args = {kChromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile,
                                   "--virtual-time-budget=3000",
                                   "--dump-dom",
                                   url};
  if (geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    execv(kChromium, argv.data());
    _exit(127);
  }
  setpgid(pid, pid);
  int status = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(20));
  kill(-pid, SIGKILL);
  if (done == 0) {
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int count_of(const std::string& text, const std::string& line) {
  int n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
  return n;
}

TEST(Browser, AttackPagesChangeNothingAndTheServerGoesOn) {
  ASSERT_EQ(access(kChromium, X_OK), 0) << kChromium << " is missing: tools/install-deps.sh installs it";
  std::map<std::string, std::string> pages;
  for (size_t i = 0; i < std::size(kAttacks); ++i)
    pages["/attack" + std::to_string(i)] = "<!DOCTYPE html><html><body>" + kAttacks[i].body + "</body></html>";
  PageServer site(pages);
  ASSERT_NE(site.port(), 0);

  e2e::ServerOptions options;
  options.files = {{".morvu/bm.txt", kFile}};
  e2e::ServerProcess server(options);
  ASSERT_TRUE(server.start()) << server.stderr_text();

  for (size_t i = 0; i < std::size(kAttacks); ++i) {
    const Attack& attack = kAttacks[i];
    SCOPED_TRACE(attack.name);
    const int refused_before = count_of(server.stderr_text(), "[web]: Permission denied\n");
    const std::string profile = server.home_path("chromium-profile-" + std::to_string(i));
    const std::string log = server.home_path("chromium-" + std::to_string(i) + ".log");
    EXPECT_EQ(run_chromium("http://127.0.0.1:" + std::to_string(site.port()) + "/attack" + std::to_string(i),
                           profile, log),
              0)
        << server.read_home_file("chromium-" + std::to_string(i) + ".log");

    EXPECT_EQ(server.read_home_file(".morvu/bm.txt"), kFile);
    EXPECT_EQ(server.read_home_file(".morvu/bm.txt.bak"), "");
    ASSERT_TRUE(server.running()) << server.stdout_text() << server.stderr_text();
    // The attack did reach the server, and was turned away.
    if (attack.reaches_server_as_web_request) {
      EXPECT_GT(count_of(server.stderr_text(), "[web]: Permission denied\n"), refused_before)
          << server.stderr_text();
    }
    const int fd = e2e::connect_server();
    ASSERT_GE(fd, 0);
    e2e::send_all(fd, "<vyr cmd='chat' msg='Hello'>");
    EXPECT_EQ(e2e::read_bytes(fd, kHi.size(), milliseconds(1000)), kHi);
    e2e::send_all(fd, "<vyr cmd='add_bookmark'>");
    EXPECT_EQ(e2e::read_until_close(fd), "");
    close(fd);
  }
  EXPECT_EQ(server.stdout_text(), "shelfd: accepting connections...\n");
  EXPECT_EQ(server.stop(), 15);
}

}  // namespace
