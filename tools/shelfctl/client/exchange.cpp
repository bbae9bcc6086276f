#include "tools/shelfctl/client/exchange.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>

#include "platform/socket_owner.h"
#include "tools/shelfctl/client/answer.h"

namespace {
using Clock = std::chrono::steady_clock;

enum class Read { CLOSED, RESET, SLICE_OVER, STOPPED, FAILED };

struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
};

int ms_until(Clock::time_point t) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Reads until the peer closes, the slice ends, or `stop` holds for what has
// been received.
Read read_until(int fd, std::string& buf, Clock::time_point slice_end, const std::function<bool()>& stop,
                StepStatus& failed) {
  char chunk[16384];
  for (;;) {
    if (stop && stop()) return Read::STOPPED;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, ms_until(slice_end));
    if (ready < 0) {
      if (errno == EINTR) continue;
      failed = step_failed("poll");
      return Read::FAILED;
    }
    if (ready == 0) return Read::SLICE_OVER;
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      buf.append(chunk, static_cast<size_t>(n));
    } else if (n == 0) {
      return Read::CLOSED;
    } else if (errno == ECONNRESET) {
      return Read::RESET;
    } else if (errno != EINTR) {
      failed = step_failed("recv");
      return Read::FAILED;
    }
  }
}

Outcome outcome_of(Read r) {
  switch (r) {
    case Read::CLOSED:
      return Outcome::DONE;
    case Read::RESET:
      return Outcome::RESET;
    case Read::FAILED:
      return Outcome::SOCKET_FAILED;
    default:
      return Outcome::TIMEOUT;
  }
}

// Ends an exchange the server keeps open. The closing tag must reach the
// server as a read of its own: should it have been read together with the
// tag before it, the server is left waiting, and the tag goes out again.
ExchangeResult end_politely(int fd, ExchangeResult r, Clock::time_point deadline, const Timing& timing) {
  for (;;) {
    // A refused or broken send shows up in the read that follows.
    send(fd, kClosingTag, std::strlen(kClosingTag), MSG_NOSIGNAL);
    const auto slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(timing.retry_ms));
    const Read got = read_until(fd, r.received, slice, nullptr, r.failed);
    // Once the closing tag is out, nothing more is due: a reset means the
    // server closed with a repeated closing tag still unread.
    if (got == Read::CLOSED || got == Read::RESET) {
      r.outcome = Outcome::DONE;
      return r;
    }
    if (got == Read::FAILED || Clock::now() >= deadline) {
      r.outcome = outcome_of(got);
      return r;
    }
  }
}
}  // namespace

ExchangeResult exchange(uint16_t port, const std::string& tag, Ending ending, const Timing& timing) {
  ExchangeResult r;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timing.answer_ms);
  Socket s;
  s.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (s.fd < 0) {
    r.outcome = Outcome::SOCKET_FAILED;
    r.failed = step_failed("socket");
    return r;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    r.outcome = errno == ECONNREFUSED ? Outcome::NO_SERVER : Outcome::SOCKET_FAILED;
    r.failed = step_failed("connect");
    return r;
  }
  // Looked up the way the server looks up its clients, before a bookmark
  // or an edit goes out.
  const auto owner = other_end_owner(s.fd);
  if (!owner || *owner != geteuid()) {
    r.outcome = Outcome::NOT_OWN_SERVER;
    r.owner = owner;
    return r;
  }
  // The server takes one read as one tag, so the tag goes out in one send.
  const ssize_t sent = send(s.fd, tag.data(), tag.size(), MSG_NOSIGNAL);
  if (sent != static_cast<ssize_t>(tag.size())) {
    r.outcome = Outcome::SEND_FAILED;
    r.failed = sent < 0 ? step_failed("send") : step_refused("send", "the tag went out in part");
    return r;
  }

  if (ending == Ending::SERVER_CLOSES) {
    r.outcome = outcome_of(read_until(s.fd, r.received, deadline, nullptr, r.failed));
    return r;
  }

  const auto reply_end = std::min(deadline, Clock::now() + std::chrono::milliseconds(timing.reply_ms));
  const auto has_tag = [&r] { return tag_length(r.received).has_value(); };
  const Read got = read_until(s.fd, r.received, reply_end, has_tag, r.failed);
  if (got == Read::CLOSED) {
    r.outcome = Outcome::CLOSED_EARLY;
    return r;
  }
  if (got == Read::RESET || got == Read::FAILED) {
    r.outcome = outcome_of(got);
    return r;
  }
  if (ending == Ending::HANG_UP) {
    r.outcome = Outcome::DONE;
    return r;
  }
  return end_politely(s.fd, std::move(r), deadline, timing);
}
