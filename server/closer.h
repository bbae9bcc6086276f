#pragma once
// Closes connections on a thread of its own. On loopback a close carries the
// peer's side of the FIN too, which is most of what a flood of connections
// that end before they speak costs; beside the loop it no longer holds back
// the accepts behind it, where the owner's next connection waits. At most
// kClosingMax wait at once, so that the descriptors in flight stay far below
// the process's limit; past that they are closed in the caller.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

inline constexpr size_t kClosingMax = 512;

class Closer {
 public:
  Closer();
  // Closes what still waits, then ends the thread.
  ~Closer();
  Closer(const Closer&) = delete;
  Closer& operator=(const Closer&) = delete;

  // Takes every descriptor of `fds`, leaving them empty.
  void close_all(std::span<UniqueFd> fds);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<UniqueFd> waiting_;
  bool ending_ = false;
  std::thread thread_;  // last, so that it starts once the rest is there
};
