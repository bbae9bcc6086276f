/*
 * Keeps descriptors in two groups, silent ones with a due time and spoken ones in a queue. After a
 * poll, note_spoken needs the entries watch() added and an unchanged silent_, as it matches them
 * by position; next_turn then hands out the spoken ones, oldest first.
 */
#include "server/held_connections.h"

#include <algorithm>
#include <utility>

namespace {
template <typename It>
It first_due(It begin, It end) {
  return std::min_element(begin, end, [](const auto& a, const auto& b) { return a.due < b.due; });
}
}  // namespace

void HeldConnections::take(UniqueFd fd, Clock::time_point due) {
  // At the bound the silent one due earliest gives way and is closed; a spoken one never does.
  if (silent_.size() + spoken_.size() >= bound_ && !silent_.empty())
    silent_.erase(first_due(silent_.begin(), silent_.end()));
  silent_.push_back({std::move(fd), due});
}

void HeldConnections::watch(std::vector<pollfd>& fds) const {
  for (const Silent& s : silent_) fds.push_back({s.fd.get(), POLLIN, 0});
}

void HeldConnections::note_spoken(const std::vector<pollfd>& fds, size_t first) {
  // The entries follow silent_ in its order, so one pass keeps the rest.
  size_t kept = 0;
  for (size_t i = 0; i < silent_.size(); ++i) {
    // Until one has spoken, each entry is moved onto itself, which UniqueFd's move assignment
    // leaves as it is.
    if (fds[first + i].revents != 0) spoken_.push_back(std::move(silent_[i].fd));
    else silent_[kept++] = std::move(silent_[i]);
  }
  silent_.resize(kept);
}

int HeldConnections::close_overdue(Clock::time_point now) {
  const auto overdue = [now](const Silent& s) { return s.due <= now; };
  const auto gone = std::remove_if(silent_.begin(), silent_.end(), overdue);
  const int closed = static_cast<int>(silent_.end() - gone);
  silent_.erase(gone, silent_.end());
  return closed;
}

std::optional<HeldConnections::Clock::time_point> HeldConnections::next_due() const {
  if (silent_.empty()) return std::nullopt;
  return first_due(silent_.begin(), silent_.end())->due;
}

UniqueFd HeldConnections::next_turn() {
  // With no turn waiting the caller gets a descriptor that is not valid().
  if (spoken_.empty()) return UniqueFd();
  UniqueFd fd = std::move(spoken_.front());
  spoken_.pop_front();
  return fd;
}
