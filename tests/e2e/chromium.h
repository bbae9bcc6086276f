#pragma once
// Debian's headless Chromium for end-to-end tests, and the little web site
// on a loopback port of its own that it is pointed at.
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace e2e {

inline constexpr const char* kChromium = "/usr/bin/chromium";

// The whole HTTP answer for a request path; see http_page and http_redirect.
using WebHandler = std::function<std::string(const std::string& path)>;

std::string http_page(const std::string& html);
std::string http_not_found();
std::string http_redirect(const std::string& location);

// A one-thread HTTP server on 127.0.0.1, answering one request per
// connection by `handler`, until it is destroyed.
class WebSite {
 public:
  explicit WebSite(WebHandler handler);
  ~WebSite();
  WebSite(const WebSite&) = delete;
  WebSite& operator=(const WebSite&) = delete;
  // 0 when no port could be had.
  uint16_t port() const { return port_; }

 private:
  void serve();
  WebHandler handler_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

// Runs Chromium on `url` until it has run the page's scripts (for
// `budget_ms` of virtual time) and printed the page's DOM to `log`, in a
// process group of its own that is ended whole afterwards. Returns the exit
// status, or -1 when it had to be killed.
int run_chromium(const std::string& url, const std::string& profile, const std::string& log, int budget_ms = 3000);

}  // namespace e2e
