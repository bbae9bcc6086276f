/*
 * Builds tags and hands them to the connection, whose socket form comes back to send_all to move
 * the bytes. send_all tries to send first and polls only when the socket is full, measuring the
 * stall from a time its caller keeps between calls.
 */
#include "protocol/send.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "protocol/connection.h"
#include "platform/socket_layer.h"
#include "protocol/tag_codec.h"

namespace {
// "<vyr cmd='CMD' ATTR='VALUE'>" with the value's quotes doubled, so that
// every reader gets the value back whole.
std::string build_tag(std::string_view cmd, std::string_view attr, std::string_view value) {
  const auto quoted = quote_double(value, kQuoteChars);
  // `v` may point into `quoted`, which must therefore live until the tag is built.
  const std::string_view v = quoted ? std::string_view(*quoted) : value;
  std::string tag;
  // The fixed characters come to 16, so 24 covers them without a second allocation.
  tag.reserve(24 + cmd.size() + attr.size() + v.size());
  tag.append("<vyr cmd='").append(cmd).append("' ").append(attr).append("='");
  tag.append(v).append("'>");
  return tag;
}
}  // namespace

StepStatus send_all(int sock, std::string_view bytes, const char* step,
                    std::chrono::steady_clock::time_point& progress, std::chrono::milliseconds stalled,
                    int flags) {
  using Clock = std::chrono::steady_clock;
  size_t sent = 0;
  while (sent < bytes.size()) {
    // Never blocking in send itself: the wait for room is the poll below,
    // which knows how long the peer has taken nothing.
    const ssize_t n = socket_send(sock, bytes.data() + sent, bytes.size() - sent, flags | MSG_DONTWAIT);
    if (n >= 0) {
      sent += static_cast<size_t>(n);
      // Any accepted bytes restart the stall time in full.
      progress = Clock::now();
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) return step_failed(step);
    // Rounded up so that a last fraction still waits: with 0.4 ms left, poll gets 1, where
    // rounding down would give 0 and time out early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(progress + stalled - Clock::now());
    pollfd room{sock, POLLOUT, 0};
    // Only a poll result of 0 is a timeout. An interrupted poll or an error on the socket leads
    // back to send, which tries again or reports the real error.
    if (left.count() <= 0 || poll(&room, 1, static_cast<int>(left.count())) == 0)
      return step_error(step, ETIMEDOUT);
  }
  return {};
}

int send_status_msg(Connection& conn, std::string_view message) {
  return conn.send_now(build_tag("send_status_message", "msg", message), "[send_data_chunk]");
}

int send_reload_request(Connection& conn, std::string_view url) {
  return conn.send_now(build_tag("reload_request", "url", url), "[send_data_chunk]");
}

int send_page_start(Connection& conn, std::string_view url) {
  const std::string tag = build_tag("start_send_page", "url", url);
  // The header is sent only after the tag went out whole.
  if (conn.send_ahead(tag, "[send]") != 0) return 1;
  return conn.send_ahead(page_header, "[send]");
}
