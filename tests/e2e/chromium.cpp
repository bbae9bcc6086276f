/*
 * Serves pages from a loopback port inside the test process and runs a headless browser against
 * them as a child process. One thread accepts connections and gives each its own thread, which
 * passes the request path to the handler and sends back the string it returns. Handler calls can
 * therefore overlap, and state they share needs its own locking. A pid from start_chromium has to
 * reach finish_chromium, which reaps it.
 */
#include "chromium.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace e2e {

namespace {
std::string http_answer(const char* status, const std::string& headers, const std::string& body) {
  return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: text/html\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + headers + "Connection: close\r\n\r\n" + body;
}
}  // namespace

std::string http_page(const std::string& html) { return http_answer("200 OK", "", html); }
std::string http_not_found() { return http_answer("404 Not Found", "", ""); }
std::string http_redirect(const std::string& location) {
  return http_answer("302 Found", "Location: " + location + "\r\n", "");
}

WebSite::WebSite(WebHandler handler) : handler_(std::move(handler)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // Port 0 in the zeroed address lets the kernel pick a free one, which getsockname reads back. On
  // failure port_ stays 0 and no thread starts, hence the joinable check in the destructor.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 64) != 0) return;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { serve(); });
}

WebSite::~WebSite() {
  shutdown(listener_, SHUT_RDWR);  // wakes the accept
  if (thread_.joinable()) thread_.join();
  // serve() has ended by now, so the list cannot grow while it is walked. A slow handler holds the
  // destructor up here.
  for (std::thread& t : answering_) t.join();
  close(listener_);
}

void WebSite::serve() {
  for (;;) {
    const int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    answering_.emplace_back([this, c] { answer(c); });
  }
}

void WebSite::answer(int c) {
  std::string request;
  char buf[4096];
  ssize_t n;
  while (request.find("\r\n\r\n") == std::string::npos && (n = recv(c, buf, sizeof buf, 0)) > 0)
    request.append(buf, static_cast<size_t>(n));
  // For "GET /a?b HTTP/1.1" path_start is 4 and the next space is at 8, giving "/a?b". A peer that
  // closes without sending gives npos + 1 = 0, and the handler gets an empty path.
  const size_t path_start = request.find(' ') + 1;
  const std::string answer = handler_(request.substr(path_start, request.find(' ', path_start) - path_start));
  send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
  close(c);
}

pid_t start_chromium(const std::string& url, const std::string& profile, const std::string& log, int budget_ms) {
  std::vector<std::string> args = {kChromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile,
                                   "--virtual-time-budget=" + std::to_string(budget_ms),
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
  // Set on both sides of the fork: whichever runs first, the group exists before finish_chromium
  // signals it.
  setpgid(pid, pid);
  return pid;
}

int finish_chromium(pid_t pid) {
  using Clock = std::chrono::steady_clock;
  int status = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The negative pid addresses the whole group, so helper processes go too, even when the browser
  // itself ended normally.
  kill(-pid, SIGKILL);
  if (done == 0) {
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_chromium(const std::string& url, const std::string& profile, const std::string& log, int budget_ms) {
  return finish_chromium(start_chromium(url, profile, log, budget_ms));
}

}  // namespace e2e
