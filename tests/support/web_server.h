#pragma once
// A small web server for tests and benchmarks of what visits addresses:
// each path gets the status, the Location and the delay chosen for it,
// HEAD perhaps another status than GET. It listens on one port of each
// loopback address given, answers each connection in a thread of its own
// and closes it after one answer. Run it only in a network of the test's
// own or on loopback addresses.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct WebAnswer {
  int status;
  std::string location;             // sent when not empty
  int head_status;                  // what HEAD gets; 0: the same as GET
  std::chrono::milliseconds delay;  // before the answer

  WebAnswer(int status_ = 200, std::string location_ = {}, int head_status_ = 0,
            std::chrono::milliseconds delay_ = {})
      : status(status_), location(std::move(location_)), head_status(head_status_), delay(delay_) {}
};

class WebServer {
 public:
  // `otherwise` answers the paths not in `answers`.
  explicit WebServer(std::map<std::string, WebAnswer> answers, WebAnswer otherwise = WebAnswer(404),
                     const std::vector<std::string>& addresses = {"127.0.0.1"});
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // 0 when the server could not listen.
  uint16_t port() const { return port_; }
  // "HEAD /path" or "GET /path", in the order the requests came.
  std::vector<std::string> requests() const;
  // The most requests in hand at one time, in all and for one Host header.
  int most_at_once() const;
  int most_at_once(const std::string& host) const;

 private:
  void listen_loop();
  void answer(int fd);

  std::map<std::string, WebAnswer> answers_;
  WebAnswer otherwise_;
  std::vector<int> listeners_;
  int stop_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread listener_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  int workers_ = 0;  // answering, each in a detached thread
  std::vector<std::string> requests_;
  int in_hand_ = 0, most_ = 0;
  std::map<std::string, int> in_hand_by_host_, most_by_host_;
};
