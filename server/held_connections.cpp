/*
 * Keeps accepted sockets in two queues, silent and spoken, and owns them until they are closed or
 * handed out. A round is watch, poll, note_spoken; silent_ must not change in between, because
 * entries are matched to it by position.
 */
#include "server/held_connections.h"

#include "platform/socket_layer.h"

HeldConnections::~HeldConnections() {
  for (const Silent& s : silent_) close_fd_or_socket(s.fd);
  for (const int fd : spoken_) close_fd_or_socket(fd);
}

void HeldConnections::take(int fd, Clock::time_point due) {
  // With 60 silent and 4 spoken at a bound of 64, the oldest silent one goes. With none silent
  // nothing is closed, so callers must check room() first.
  if (silent_.size() + spoken_.size() >= bound_ && !silent_.empty()) {
    close_fd_or_socket(silent_.front().fd);
    silent_.pop_front();
  }
  silent_.push_back({fd, due});
}

void HeldConnections::watch(std::vector<pollfd>& fds) const {
  for (const Silent& s : silent_) fds.push_back({s.fd, POLLIN, 0});
}

void HeldConnections::note_spoken(const std::vector<pollfd>& fds, size_t first) {
  // The entries follow silent_ in its order, so one pass keeps the rest.
  size_t kept = 0;
  for (size_t i = 0; i < silent_.size(); ++i) {
    // kept never passes i, so compacting in place overwrites no entry still to be read.
    if (fds[first + i].revents != 0) spoken_.push_back(silent_[i].fd);
    else silent_[kept++] = silent_[i];
  }
  silent_.resize(kept);
}

int HeldConnections::close_overdue(Clock::time_point now) {
  // Due times grow with the order accepted: the overdue ones are in front.
  int closed = 0;
  while (!silent_.empty() && silent_.front().due <= now) {
    close_fd_or_socket(silent_.front().fd);
    silent_.pop_front();
    ++closed;
  }
  return closed;
}

std::optional<HeldConnections::Clock::time_point> HeldConnections::next_due() const {
  if (silent_.empty()) return std::nullopt;
  return silent_.front().due;
}

int HeldConnections::next_turn() {
  if (spoken_.empty()) return -1;
  const int fd = spoken_.front();
  // Once popped, the destructor no longer closes it; the caller must.
  spoken_.pop_front();
  return fd;
}
