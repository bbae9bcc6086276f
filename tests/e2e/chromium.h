#pragma once
// Debian's headless Chromium for end-to-end tests, and the little web site
// on a loopback port of its own that it is pointed at.
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace e2e {

inline constexpr const char* kChromium = "/usr/bin/chromium";

// The whole HTTP answer for a request path; see http_page and http_redirect.
using WebHandler = std::function<std::string(const std::string& path)>;

std::string http_page(const std::string& html);
std::string http_not_found();
std::string http_redirect(const std::string& location);

// An HTTP server on 127.0.0.1, answering one request per connection by
// `handler`, each connection in a thread of its own (a handler may take its
// time over a page), until it is destroyed.
class WebSite {
 public:
  explicit WebSite(WebHandler handler);
  ~WebSite();
  WebSite(const WebSite&) = delete;
  WebSite& operator=(const WebSite&) = delete;
  // 0 when no port could be had.
  uint16_t port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void serve();
  void answer(int conn);
  WebHandler handler_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::vector<std::thread> answering_;  // touched by the accepting thread alone until it is joined
};

// Starts Chromium on `url`, to run the page's scripts (for `budget_ms` of
// virtual time) and print the page's DOM to `log`, in a process group of its
// own.
pid_t start_chromium(const std::string& url, const std::string& profile, const std::string& log,
                     int budget_ms = 3000);
// Waits for the Chromium of start_chromium to end, and ends its process
// group whole. Returns the exit status, or -1 when it had to be killed.
int finish_chromium(pid_t pid);
// Both: the browser on `url` from start to end.
int run_chromium(const std::string& url, const std::string& profile, const std::string& log, int budget_ms = 3000);

}  // namespace e2e
