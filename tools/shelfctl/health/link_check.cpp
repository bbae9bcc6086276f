/*
 * Drives many HTTP requests from one thread through a libcurl multi handle. An address is known by
 * its index, which finds both its Visit and its result and travels with each request as libcurl's
 * private pointer. The index waits in a queue until start() makes a request of it; finished()
 * takes the request back from libcurl, and answered() either queues the index again, for a GET or
 * the next hop, or lets finish() record the result. The loop ends when nothing runs and nothing
 * waits.
 */
#include "tools/shelfctl/health/link_check.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>

namespace {
using Clock = std::chrono::steady_clock;

// Folds ASCII letters only, whatever the locale.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(std::string text) {
  for (char& c : text) c = fold(c);
  return text;
}

// The host an address names, in lower case; empty when it names none.
std::string host_of(const std::string& url) {
  CURLU* parsed = curl_url();
  std::string host;
  char* part = nullptr;
  if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    host = folded(part);
    curl_free(part);
  }
  curl_url_cleanup(parsed);
  return host;
}

// One address on its way from hop to hop.
struct Visit {
  std::string address;  // of this hop
  std::string host;
  int hops = 0;
  bool head = true;
  bool started = false;
  // Set once, at the first request, so further hops share the time rather than renew it.
  Clock::time_point deadline;
  bool permanent = true;  // every hop so far was a permanent redirect
  // The last address reached by permanent redirects alone; empty when the first redirect was
  // temporary.
  std::string moved_to;
  // Tells a transfer stopped on purpose by stop_at_body() from a real write error.
  bool body_reached = false;
  // libcurl holds a pointer to this buffer during a request, so a Visit must not move; visits_
  // keeps its size after construction.
  char error[CURL_ERROR_SIZE] = {};
};

// GET is asked for its status line and headers only.
size_t stop_at_body(char*, size_t size, size_t count, void* data) {
  // Taking 0 of the bytes offered makes libcurl end the transfer with CURLE_WRITE_ERROR, which
  // finished() accepts when this flag is set.
  if (size * count > 0) static_cast<Visit*>(data)->body_reached = true;
  return 0;
}

// Decides only whether failure() puts "TLS: " before the reason.
bool is_tls_failure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
      return true;
    default:
      return false;
  }
}

// 10000 ms reads "10 s"; 1500 ms, not a whole number of seconds, stays "1500 ms".
std::string seconds_text(std::chrono::milliseconds t) {
  const long long ms = t.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Serves a single run, since run() moves the results out. The settings and the progress function
// are held by reference and must outlive it.
class Checker {
 public:
  Checker(std::span<const std::string> urls, const CheckSettings& settings, const CheckProgress& progress)
      : settings_(settings), progress_(progress), visits_(urls.size()), results_(urls.size()) {
    for (size_t i = 0; i < urls.size(); ++i) {
      visits_[i].address = urls[i];
      visits_[i].host = host_of(urls[i]);
      waiting_.push_back(i);
    }
  }
  ~Checker() {
    if (multi_) curl_multi_cleanup(multi_);
  }
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  std::vector<LinkResult> run();

 private:
  void start_ready();
  void start(size_t index);
  void finished(CURL* easy, CURLcode code);
  void answered(size_t index, long status, const std::string& next);
  void finish(size_t index, LinkStatus status, std::string detail);
  std::string failure(CURLcode code, long os_errno, const Visit& v) const;

  const CheckSettings& settings_;
  const CheckProgress& progress_;
  CURLM* multi_ = curl_multi_init();
  std::vector<Visit> visits_;
  std::vector<LinkResult> results_;
  std::deque<size_t> waiting_;  // a redirect's next hop goes first
  // Requests now running at each host, by its lower-case name; raised in start() and lowered in
  // finished().
  std::map<std::string, int> at_host_;
  int running_ = 0;
  size_t done_ = 0;
  size_t problems_ = 0;
};

std::vector<LinkResult> Checker::run() {
  // Without a multi handle each address still gets its result and its progress call.
  if (!multi_) {
    while (!waiting_.empty()) {
      const size_t i = waiting_.front();
      waiting_.pop_front();
      finish(i, LinkStatus::ERROR, "cannot start a request");
    }
    return std::move(results_);
  }
  for (;;) {
    // `jobs` and `per_host` must be at least 1, or a waiting address could never start.
    start_ready();
    if (running_ == 0 && waiting_.empty()) break;
    int still = 0;
    curl_multi_perform(multi_, &still);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi_, &left))
      if (m->msg == CURLMSG_DONE) finished(m->easy_handle, m->data.result);
    // Places just freed are filled before the poll, which may wait up to 200 ms.
    start_ready();
    if (running_ > 0) curl_multi_poll(multi_, nullptr, 0, 200, nullptr);
  }
  return std::move(results_);
}

// In order, every waiting address whose host has room, while there is room.
void Checker::start_ready() {
  for (auto it = waiting_.begin(); it != waiting_.end() && running_ < settings_.jobs;) {
    Visit& v = visits_[*it];
    // With two places a host, a queue of a, a, a, b starts two of a, passes over the third and
    // starts b. An empty host is let through for start() to report.
    if (!v.host.empty() && at_host_[v.host] >= settings_.per_host) {
      ++it;
      continue;
    }
    const size_t index = *it;
    // The iterator stays valid because start() never adds to the queue.
    it = waiting_.erase(it);
    start(index);
  }
}

void Checker::start(size_t index) {
  Visit& v = visits_[index];
  if (v.host.empty()) return finish(index, LinkStatus::ERROR, "not a valid address");
  const Clock::time_point now = Clock::now();
  if (!v.started) {
    v.started = true;
    v.deadline = now + settings_.timeout;
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(v.deadline - now);
  // The cast rounds down, so less than a millisecond left counts as none. A zero must not get
  // further: CURLOPT_TIMEOUT_MS takes it as no limit.
  if (left.count() <= 0) return finish(index, LinkStatus::ERROR, "timed out after " + seconds_text(settings_.timeout));
  CURL* easy = curl_easy_init();
  if (!easy) return finish(index, LinkStatus::ERROR, "cannot start a request");
  // The Visit is used again for each request, so traces of the last one are wiped.
  v.body_reached = false;
  v.error[0] = '\0';
  curl_easy_setopt(easy, CURLOPT_URL, v.address.c_str());
  // The index itself is stored as the pointer's value; it is never dereferenced.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<void*>(index));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, v.error);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "shelfctl");
  if (v.head) {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, stop_at_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &v);
  }
  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
    curl_easy_cleanup(easy);
    return finish(index, LinkStatus::ERROR, "cannot start a request");
  }
  // Counted only once libcurl has accepted the handle, so each count has its matching decrease in
  // finished().
  ++at_host_[v.host];
  ++running_;
}

void Checker::finished(CURL* easy, CURLcode code) {
  void* data = nullptr;
  curl_easy_getinfo(easy, CURLINFO_PRIVATE, &data);
  const size_t index = reinterpret_cast<size_t>(data);
  Visit& v = visits_[index];
  long status = 0;
  long os_errno = 0;
  char* location = nullptr;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_errno);
  curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
  // The address belongs to the handle, so it is copied before the cleanup. libcurl has already
  // made a relative Location absolute.
  const std::string next = location ? location : "";
  curl_multi_remove_handle(multi_, easy);
  curl_easy_cleanup(easy);
  // Must come before answered(), which may put the next hop's host in `v.host`.
  --at_host_[v.host];
  --running_;
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && v.body_reached))
    answered(index, status, next);
  else
    finish(index, LinkStatus::ERROR, failure(code, os_errno, v));
}

void Checker::answered(size_t index, long status, const std::string& next) {
  Visit& v = visits_[index];
  if (v.head && (status == 405 || status == 501)) {
    // The same address is asked again with GET; this counts as no hop and leaves the deadline as
    // it was.
    v.head = false;
    waiting_.push_front(index);
    return;
  }
  if (status >= 300 && status < 400 && !next.empty()) {
    // With a limit of 5, the sixth redirect ends the visit.
    if (++v.hops > settings_.redirects)
      return finish(index, LinkStatus::ERROR, "more than " + std::to_string(settings_.redirects) + " redirects");
    // One temporary hop ends the permanent chain for good: 301 to B, 302 to C, 301 to D leaves
    // `moved_to` at B.
    v.permanent = v.permanent && (status == 301 || status == 308);
    if (v.permanent) v.moved_to = next;
    if (!is_web_address(next)) return finish(index, LinkStatus::ERROR, "redirected to " + next);
    v.address = next;
    v.host = host_of(next);
    // The next server may accept HEAD even if this one refused it.
    v.head = true;
    waiting_.push_front(index);
    return;
  }
  if (status >= 200 && status < 300)
    return finish(index, v.moved_to.empty() ? LinkStatus::OK : LinkStatus::MOVED, v.moved_to);
  const std::string http = "HTTP " + std::to_string(status);
  finish(index, status == 404 || status == 410 ? LinkStatus::GONE : LinkStatus::ERROR, http);
}

std::string Checker::failure(CURLcode code, long os_errno, const Visit& v) const {
  if (code == CURLE_COULDNT_RESOLVE_HOST) return "cannot resolve the host " + v.host;
  if (code == CURLE_OPERATION_TIMEDOUT) return "timed out after " + seconds_text(settings_.timeout);
  if (code == CURLE_COULDNT_CONNECT && os_errno == ECONNREFUSED) return "connection refused";
  if (code == CURLE_COULDNT_CONNECT && os_errno != 0)
    return std::string("cannot connect: ") + std::strerror(static_cast<int>(os_errno));
  if (code == CURLE_GOT_NOTHING) return "the server closed the connection without an answer";
  // libcurl may leave the buffer empty; its general text for the code then stands in.
  const std::string why = v.error[0] != '\0' ? v.error : curl_easy_strerror(code);
  return is_tls_failure(code) ? "TLS: " + why : why;
}

// Reached once for each address, so the last progress call has `done_` equal to the number of
// addresses.
void Checker::finish(size_t index, LinkStatus status, std::string detail) {
  results_[index] = {status, std::move(detail)};
  ++done_;
  if (status == LinkStatus::GONE || status == LinkStatus::ERROR) ++problems_;
  if (progress_) progress_(done_, problems_);
}
}  // namespace

std::string_view status_name(LinkStatus status) {
  switch (status) {
    case LinkStatus::OK:
      return "ok";
    case LinkStatus::MOVED:
      return "moved";
    case LinkStatus::GONE:
      return "gone";
    case LinkStatus::ERROR:
      break;
  }
  return "error";
}

bool is_web_address(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  // "example.org:80" is turned down: what precedes its colon is taken as the scheme.
  const std::string scheme = folded(std::string(url.substr(0, colon)));
  return scheme == "http" || scheme == "https";
}

std::vector<LinkResult> check_links(std::span<const std::string> urls, const CheckSettings& settings,
                                    const CheckProgress& progress) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // The Checker is a temporary, destroyed at the end of this statement, so its multi handle is
  // gone before the global cleanup.
  std::vector<LinkResult> results = Checker(urls, settings, progress).run();
  curl_global_cleanup();
  return results;
}
