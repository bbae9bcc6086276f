/*
 * Serves chosen HTTP replies and counts how many requests are in hand at once. The constructor
 * opens the listeners and starts one thread to wait on them; it passes each accepted connection to
 * a detached worker, which reads the head, looks up the path, waits out the delay and replies.
 * Workers share the request list and counters under one mutex, but read the answers without it, as
 * these stay unchanged after construction. The destructor waits for the threads before it closes
 * the listeners.
 */
#include "tests/support/web_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {
// The request's head, or what came before the peer closed or went quiet.
std::string read_head(int fd, const std::atomic<bool>& stopping) {
  std::string head;
  char buf[4096];
  // Quiet polls add up and arriving data does not reset them, so a peer may be silent for 100 x 50
  // ms = 5 s in all.
  for (int waits = 0; head.find("\r\n\r\n") == std::string::npos && waits < 100 && !stopping;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) == 0) {
      ++waits;
      continue;
    }
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }
  return head;
}

// `name` must be lower case, as it is sought in a lowered copy of the same length, whose offsets
// also hold in `head`. The 3 skips CR, LF and the colon.
std::string header_value(const std::string& head, const std::string& name) {
  std::string lower = head;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const size_t at = lower.find("\r\n" + name + ":");
  if (at == std::string::npos) return {};
  size_t from = at + 3 + name.size();
  while (from < head.size() && head[from] == ' ') ++from;
  return head.substr(from, head.find("\r\n", from) - from);
}
}  // namespace

WebServer::WebServer(std::map<std::string, WebAnswer> answers, WebAnswer otherwise,
                     const std::vector<std::string>& addresses)
    : answers_(std::move(answers)), otherwise_(std::move(otherwise)) {
  // The first bind asks for port 0, so the kernel picks one; later addresses must then get that
  // same port. If one fails, port_ goes back to 0 and no thread starts.
  for (const std::string& address : addresses) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t len = sizeof addr;
    if (fd < 0 || inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 256) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      if (fd >= 0) close(fd);
      port_ = 0;
      break;
    }
    port_ = ntohs(addr.sin_port);
    listeners_.push_back(fd);
  }
  stop_fd_ = eventfd(0, EFD_CLOEXEC);
  if (port_ != 0 && stop_fd_ >= 0) listener_ = std::thread([this] { listen_loop(); });
}

WebServer::~WebServer() {
  // Set before the write, so that the listener, woken from a poll without timeout, finds it. Once
  // the listener is joined, workers_ can only fall.
  stopping_ = true;
  const uint64_t one = 1;
  if (stop_fd_ >= 0) (void)!write(stop_fd_, &one, sizeof one);
  if (listener_.joinable()) listener_.join();
  std::unique_lock<std::mutex> hold(mutex_);
  idle_.wait(hold, [this] { return workers_ == 0; });
  for (int fd : listeners_) close(fd);
  if (stop_fd_ >= 0) close(stop_fd_);
}

void WebServer::listen_loop() {
  std::vector<pollfd> polled{{stop_fd_, POLLIN, 0}};
  for (int fd : listeners_) polled.push_back({fd, POLLIN, 0});
  while (!stopping_) {
    if (poll(polled.data(), polled.size(), -1) < 0) continue;
    for (size_t i = 1; i < polled.size(); ++i) {
      if ((polled[i].revents & POLLIN) == 0) continue;
      const int fd = accept4(polled[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      {
        const std::lock_guard<std::mutex> hold(mutex_);
        // Counted before the thread exists, or the destructor could miss a worker that has not run
        // yet.
        ++workers_;
      }
      std::thread([this, fd] {
        answer(fd);
        const std::lock_guard<std::mutex> hold(mutex_);
        --workers_;
        // Notified under the mutex, so the destructor cannot destroy idle_ while this call still
        // uses it.
        idle_.notify_all();
      }).detach();
    }
  }
}

void WebServer::answer(int fd) {
  const std::string head = read_head(fd, stopping_);
  const size_t method_end = head.find(' ');
  const size_t path_end = head.find(' ', method_end + 1);
  if (method_end == std::string::npos || path_end == std::string::npos) {
    close(fd);
    return;
  }
  const std::string method = head.substr(0, method_end);
  const std::string path = head.substr(method_end + 1, path_end - method_end - 1);
  const std::string host = header_value(head, "host");
  const auto found = answers_.find(path);
  const WebAnswer& a = found != answers_.end() ? found->second : otherwise_;
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    requests_.push_back(method + " " + path);
    most_ = std::max(most_, ++in_hand_);
    most_by_host_[host] = std::max(most_by_host_[host], ++in_hand_by_host_[host]);
  }
  // Sleeps in short slices so that a stop cuts the delay off: 25 ms goes as 10, 10 and 5.
  for (auto waited = std::chrono::milliseconds(0); waited < a.delay && !stopping_;) {
    const auto step = std::min(a.delay - waited, std::chrono::milliseconds(10));
    std::this_thread::sleep_for(step);
    waited += step;
  }
  const int status = method == "HEAD" && a.head_status != 0 ? a.head_status : a.status;
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " Chosen\r\nContent-Length: 3\r\nConnection: close\r\n";
  if (!a.location.empty()) reply += "Location: " + a.location + "\r\n";
  reply += "\r\n";
  if (method != "HEAD") reply += "hi\n";
  {
    // Lowered before the send, or a client that asks again as soon as it has this answer would
    // count as two requests at once.
    const std::lock_guard<std::mutex> hold(mutex_);
    --in_hand_;
    --in_hand_by_host_[host];
  }
  (void)!send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  close(fd);
}

std::vector<std::string> WebServer::requests() const {
  const std::lock_guard<std::mutex> hold(mutex_);
  return requests_;
}

int WebServer::most_at_once() const {
  const std::lock_guard<std::mutex> hold(mutex_);
  return most_;
}

int WebServer::most_at_once(const std::string& host) const {
  const std::lock_guard<std::mutex> hold(mutex_);
  const auto it = most_by_host_.find(host);
  return it == most_by_host_.end() ? 0 : it->second;
}
