#pragma once
// The connections accepted and not yet served, each owned here until it is
// handed on or closed. A silent one has sent nothing yet and is closed when
// its first tag is not in by its due time; one that has spoken waits its
// turn, and turns go in the order they spoke. At most `bound` are held: a
// new one past that takes the place of the silent one due first, and while
// every held connection has spoken no more are taken.
#include <poll.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "platform/unique_fd.h"

inline constexpr size_t kHeldMax = 64;

class HeldConnections {
 public:
  using Clock = std::chrono::steady_clock;

  explicit HeldConnections(size_t bound = kHeldMax) : bound_(bound) {}

  // How many more may be taken now without leaving out one that has spoken;
  // none while every held connection has spoken and the bound is reached.
  size_t room() const { return silent_.empty() ? bound_ - spoken_.size() : bound_; }
  // Holds `fd` as silent, due by `due`, after those taken before it: due
  // times need not follow that order, since each counts from its own
  // connect. At the bound, first closes the silent connection due first,
  // unannounced.
  void take(UniqueFd fd, Clock::time_point due);

  // A poll entry for each silent connection, appended to `fds`.
  void watch(std::vector<pollfd>& fds) const;
  // Of the entries that watch() appended from `first` on, those with events
  // have spoken (data, their end, or an error): they get their turns.
  void note_spoken(const std::vector<pollfd>& fds, size_t first);
  // Closes the silent connections due by `now`; returns how many.
  int close_overdue(Clock::time_point now);
  // The earliest due time of a silent connection, if any is held.
  std::optional<Clock::time_point> next_due() const;

  bool has_turn() const { return !spoken_.empty(); }
  // The connection whose turn it is, handed over to the caller; none
  // (an invalid one) when no connection has spoken.
  UniqueFd next_turn();

 private:
  struct Silent {
    UniqueFd fd;
    Clock::time_point due;
  };
  size_t bound_;
  std::vector<Silent> silent_;  // in the order taken
  std::deque<UniqueFd> spoken_;  // in the order they spoke
};
