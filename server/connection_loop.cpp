#include "server/connection_loop.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/report.h"
#include "platform/socket_layer.h"
#include "server/web_request.h"

namespace {
using Clock = std::chrono::steady_clock;

enum class Wait { READABLE, TIMED_OUT, FAILED };

int ms_until(Clock::time_point t) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `conn` has something to read (data, its end, or an error).
// While `listener` (when >= 0) has a connection waiting, `crowded` replaces
// a later deadline: one silent client must not keep the next one waiting.
Wait wait_readable(int conn, Clock::time_point deadline, int listener, Clock::time_point crowded) {
  for (;;) {
    pollfd fds[2] = {{conn, POLLIN, 0}, {listener, POLLIN, 0}};
    const int r = poll(fds, listener >= 0 ? 2 : 1, ms_until(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return Wait::FAILED;
    if (fds[0].revents != 0) return Wait::READABLE;
    if (listener >= 0 && fds[1].revents != 0) {
      deadline = std::min(deadline, crowded);
      listener = -1;  // it stays readable; once seen is enough
    }
    if (Clock::now() >= deadline) return Wait::TIMED_OUT;
  }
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

void report_with(const char* step, int error) {
  errno = error;
  report_error(step);
}
}  // namespace

TagResult serve_connection(Session& s, int conn, int listener, LoopState& st, TagHandler handle) {
  std::vector<char>& text = st.text;
  if (text.size() < kRecvMax + 1) text.resize(kRecvMax + 1);
  const auto accepted = Clock::now();
  for (bool first = true;; first = false) {
    if (first) {
      const Wait w = wait_readable(conn, accepted + st.deadlines.first_tag, listener,
                                   accepted + st.deadlines.crowded);
      if (w == Wait::TIMED_OUT) {
        report_with("[recv]", ETIMEDOUT);
        return TAG_CLOSE;
      }
      if (w == Wait::FAILED) {
        report_error("[recv]");
        return TAG_FATAL;
      }
    }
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
      if (is_web_request(text.data(), count)) {
        report_with("[web]", EACCES);
        return TAG_CLOSE;
      }
      if (count >= kTagMax || !awaits_more(text.data(), count)) break;
      const Wait w = wait_readable(conn, Clock::now() + st.deadlines.piece, -1, {});
      if (w == Wait::TIMED_OUT) break;
      if (w == Wait::FAILED) {
        report_error("[recv]");
        return TAG_FATAL;
      }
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
    const int r = handle(s, answer, text.data(), static_cast<int>(count));
    if (r == TAG_FATAL || r == TAG_CLOSE) return static_cast<TagResult>(r);
  }
}

int connection_loop(Session& s, int listener, LoopState& st, TagHandler handle) {
  for (;;) {
    const int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) {
      report_error("[accept]");
      return 1;
    }
    // A new connection is checked here, before anything is read from it.
    if (peer_is_own_user(conn, st.refusals) != 0) {
      close_fd_or_socket(conn);
      continue;
    }
    if (serve_connection(s, conn, listener, st, handle) == TAG_FATAL) return 1;
    close_fd_or_socket(conn);
  }
}
