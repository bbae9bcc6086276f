#include "server/connection_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/report.h"
#include "platform/unique_fd.h"
#include "platform/step_status.h"
#include "server/connect_time.h"
#include "server/web_request.h"

using enum TagResult;

namespace {
using Clock = std::chrono::steady_clock;

// At one look at the listen queue at most kTakenAtOnce connections are
// taken from it, and at most kKeptAtOnce of them kept for the owner check,
// so that one held connection which has just spoken is seen before new ones
// could push it out. Those closed before they spoke cost no more than their
// accept and close, so that a flood of them is taken as fast as it comes.
constexpr size_t kTakenAtOnce = 256;
constexpr size_t kKeptAtOnce = 32;

enum class Wait { READABLE, TIMED_OUT, FAILED };

int ms_until(Clock::time_point t) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void report_timed_out() { report_step(step_error("[recv]", ETIMEDOUT)); }

// What a connection has done by the time it is accepted.
enum class Arrival { SPOKE, SILENT, GONE };

Arrival first_look(int conn) {
  char byte;
  const ssize_t n = recv(conn, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return Arrival::SPOKE;
  // Its end, or a reset, before anything to read: nothing of it can reach
  // its owner, whoever that is, and it is closed unasked and unannounced.
  if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return Arrival::GONE;
  return Arrival::SILENT;
}

// Takes what waits in the listen queue, all of it before any owner check,
// so that a flood of connections leaves room in the queue for the next
// client's SYN. Each that is still there is then checked before anything is
// read from it, and held until it speaks. False after a failed accept,
// reported.
bool accept_waiting(int listener, LoopState& st) {
  struct Kept {
    UniqueFd fd;
    Arrival arrival;
  };
  Kept kept[kKeptAtOnce];
  const size_t most = std::min<size_t>(kKeptAtOnce, st.held.room());
  size_t count = 0;
  for (size_t taken = 0; count < most && taken < kTakenAtOnce; ++taken) {
    UniqueFd conn(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (!conn.valid()) {
      // Nothing more waits, or the one that did has already gone.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR) break;
      report_error("[accept]");
      return false;
    }
    const Arrival a = first_look(conn.get());
    if (a != Arrival::GONE) kept[count++] = {std::move(conn), a};
  }
  const auto now = Clock::now();
  for (size_t i = 0; i < count; ++i) {
    if (!peer_is_own_user(kept[i].fd.get(), st.refusals)) continue;
    const auto since = kept[i].arrival == Arrival::SILENT ? connected_at(kept[i].fd.get(), now) : now;
    st.held.take(std::move(kept[i].fd), since + st.deadlines.first_tag);
  }
  return true;
}

// Waits until `conn` has something to read (data, its end, or an error) or
// `deadline` passes; with `conn` -1, until a held connection has its turn.
// Meanwhile new connections are taken from `listener` (when >= 0), held ones
// that speak get their turns, and silent ones past their time are closed.
Wait wait_readable(int conn, std::optional<Clock::time_point> deadline, int listener, LoopState& st) {
  std::vector<pollfd> fds;
  for (;;) {
    if (conn < 0 && st.held.has_turn()) return Wait::READABLE;
    fds.clear();
    if (conn >= 0) fds.push_back({conn, POLLIN, 0});
    const bool door = listener >= 0 && st.held.room() > 0;
    if (door) fds.push_back({listener, POLLIN, 0});
    const size_t first_held = fds.size();
    st.held.watch(fds);
    std::optional<Clock::time_point> until = deadline;
    if (const auto due = st.held.next_due()) until = until ? std::min(*until, *due) : *due;

    const int r = poll(fds.data(), fds.size(), until ? ms_until(*until) : -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      report_error("[recv]");
      return Wait::FAILED;
    }
    // Held ones first: a connection that has spoken is never pushed out.
    st.held.note_spoken(fds, first_held);
    if (door && fds[first_held - 1].revents != 0 && !accept_waiting(listener, st)) return Wait::FAILED;
    const auto now = Clock::now();
    for (int n = st.held.close_overdue(now); n > 0; --n) report_timed_out();
    if (conn >= 0 && fds[0].revents != 0) return Wait::READABLE;
    if (deadline && now >= *deadline) return Wait::TIMED_OUT;
  }
}

// True when the client has shut its end: it may have gone since it spoke.
bool hung_up(int conn) {
  pollfd p{conn, POLLRDHUP, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

ssize_t read_some(int conn, char* into, size_t count) {
  ssize_t n;
  do n = recv(conn, into, count, 0);
  while (n < 0 && errno == EINTR);
  return n;
}

// A ">" ends the tag; a NUL before it ends the text without one.
bool awaits_more(const char* text, size_t count) {
  return std::find_if(text, text + count, [](char c) { return c == '>' || c == '\0'; }) == text + count;
}
}  // namespace

TagResult serve_connection(Session& s, int conn, int listener, LoopState& st, TagHandler handle) {
  std::vector<char>& text = st.text;
  if (text.size() < kRecvMax + 1) text.resize(kRecvMax + 1);
  const auto first_due = Clock::now() + st.deadlines.first_tag;
  for (bool first = true;; first = false) {
    const Wait w = wait_readable(conn, first ? std::optional(first_due) : std::nullopt, listener, st);
    if (w == Wait::TIMED_OUT) {
      report_timed_out();
      return TAG_CLOSE;
    }
    if (w == Wait::FAILED) return TAG_FATAL;
    const ssize_t n = read_some(conn, text.data(), kRecvMax);
    if (n < 0) {
      const int error = errno;
      report_error("[recv]");
      // A client that resets its connection before saying anything has
      // only gone away, like one that closes.
      return first && error == ECONNRESET ? TAG_CLOSE : TAG_FATAL;
    }
    // Closed before saying anything: a preconnect, a port probe.
    if (n == 0 && first) return TAG_CLOSE;

    size_t count = static_cast<size_t>(n);
    for (;;) {
      // Checked on every read, so that a request cut into pieces is caught
      // as soon as its method is complete.
      if (is_web_request(text.data(), count, first)) {
        report_step(step_error("[web]", EACCES));
        return TAG_CLOSE;
      }
      if (count >= kTagMax || !awaits_more(text.data(), count)) break;
      const Wait more_due = wait_readable(conn, Clock::now() + st.deadlines.piece, listener, st);
      if (more_due == Wait::TIMED_OUT) break;
      if (more_due == Wait::FAILED) return TAG_FATAL;
      const size_t room = std::min<size_t>(kRecvMax, kTagMax - count);
      if (text.size() < count + room + 1) text.resize(count + room + 1);
      const ssize_t more = read_some(conn, text.data() + count, room);
      if (more < 0) {
        report_error("[recv]");
        return TAG_FATAL;
      }
      if (more == 0) break;
      count += static_cast<size_t>(more);
    }
    text[count] = '\0';
    SocketConnection answer(conn, s.pages.send);
    const TagResult r = handle(s, answer, std::string_view(text.data(), count));
    if (r == TAG_FATAL || r == TAG_CLOSE) return r;
  }
}

int connection_loop(Session& s, int listener, LoopState& st, TagHandler handle) {
  const int flags = fcntl(listener, F_GETFL);
  if (flags < 0 || fcntl(listener, F_SETFL, flags | O_NONBLOCK) != 0) {
    report_error("[accept]");
    return 1;
  }
  for (;;) {
    if (wait_readable(-1, std::nullopt, listener, st) == Wait::FAILED) return 1;
    const UniqueFd conn = st.held.next_turn();
    // A client that spoke while another was served, and has gone since, is
    // refused as if it had gone before it was accepted: its owner can no
    // longer be told, and a chat that no one reads must not end the server.
    if (hung_up(conn.get()) && !peer_is_own_user(conn.get(), st.refusals)) continue;
    if (serve_connection(s, conn.get(), listener, st, handle) == TAG_FATAL) return 1;
  }
}
