#include "protocol/send.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "platform/report.h"
#include "protocol/connection.h"
#include "platform/socket_layer.h"
#include "protocol/tag_codec.h"

namespace {
// "<vyr cmd='CMD' ATTR='VALUE'>" with the value's quotes doubled, so that
// every reader gets the value back whole.
std::string build_tag(std::string_view cmd, std::string_view attr, std::string_view value) {
  const auto quoted = quote_double(value, kQuoteChars);
  const std::string_view v = quoted ? std::string_view(*quoted) : value;
  std::string tag;
  tag.reserve(24 + cmd.size() + attr.size() + v.size());
  tag.append("<vyr cmd='").append(cmd).append("' ").append(attr).append("='");
  tag.append(v).append("'>");
  return tag;
}
}  // namespace

ssize_t send_all(int sock, const char* data, size_t count, std::chrono::steady_clock::time_point* progress,
                 int flags) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point last = progress != nullptr ? *progress : Clock::now();
  size_t sent = 0;
  ssize_t result = static_cast<ssize_t>(count);
  while (sent < count) {
    // Never blocking in send itself: the wait for room is the poll below,
    // which knows how long the peer has taken nothing.
    const ssize_t n = socket_send(sock, data + sent, count - sent, flags | MSG_DONTWAIT);
    if (n >= 0) {
      sent += static_cast<size_t>(n);
      last = Clock::now();
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      result = -1;
      break;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(last + kStalledSend - Clock::now());
    pollfd room{sock, POLLOUT, 0};
    if (left.count() <= 0 || poll(&room, 1, static_cast<int>(left.count())) == 0) {
      errno = ETIMEDOUT;
      result = -1;
      break;
    }
  }
  if (progress != nullptr) *progress = last;
  return result;
}

int send_data_chunk(int sock, const char* data, size_t count) {
  if (send_all(sock, data, count) < 0) {
    report_error("[send_data_chunk]");
    return 1;
  }
  return 0;
}

int send_text(int sock, std::string_view text) { return send_data_chunk(sock, text.data(), text.size()); }

int send_status_msg(int sock, std::string_view message) {
  const std::string tag = build_tag("send_status_message", "msg", message);
  return send_data_chunk(sock, tag.data(), tag.size());
}

int send_reload_request(int sock, std::string_view url) {
  const std::string tag = build_tag("reload_request", "url", url);
  return send_data_chunk(sock, tag.data(), tag.size()) != 0 ? 1 : 0;
}

int send_page_start(Connection& conn, std::string_view url) {
  const std::string tag = build_tag("start_send_page", "url", url);
  if (conn.send_ahead(tag, "[send]") != 0) return 1;
  return conn.send_ahead(page_header, "[send]");
}
