/*
 * Hands descriptors from callers to one thread through a mutex-guarded list, which that thread
 * swaps out so that its closes run outside the lock.
 */
#include "server/closer.h"

#include <utility>

Closer::Closer() : thread_([this] { run(); }) {}

Closer::~Closer() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Closer::close_all(std::span<UniqueFd> fds) {
  if (fds.empty()) return;
  bool was_idle;
  {
    const std::lock_guard lock(mutex_);
    was_idle = waiting_.empty();
    for (UniqueFd& fd : fds)
      if (waiting_.size() < kClosingMax) waiting_.push_back(std::move(fd));
  }
  // What found no room is closed here, as the descriptors go.
  for (UniqueFd& fd : fds) fd.close();
  // A list that already held something has had its notify, and run() takes all of it at once.
  if (was_idle) wake_.notify_one();
}

void Closer::run() {
  std::vector<UniqueFd> closing;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
      // An empty list here means ending_ is set, so what was queued is closed before the thread
      // ends.
      if (waiting_.empty()) return;
      closing.swap(waiting_);
    }
    closing.clear();
  }
}
