#include "protocol/connection.h"

#include <algorithm>
#include <cstring>

#include <sys/socket.h>

#include "platform/report.h"
#include "protocol/send.h"

int Connection::write(std::string_view bytes) {
  char* out = reserve(bytes.size());
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  return commit(out + bytes.size());
}

SocketConnection::SocketConnection(int fd, SendBuffer& buffer)
    : fd_(fd), progress_(std::chrono::steady_clock::now()), gathered_(buffer) {}

char* SocketConnection::reserve(size_t n) {
  SendBuffer& b = gathered_;
  if (used_ + n > b.capacity) {
    // Not zeroed: every byte is written before it is sent.
    const size_t grown = std::max({2 * b.capacity, used_ + n, kSendThreshold + kSendThreshold / 4});
    std::unique_ptr<char[]> larger(new char[grown]);
    if (used_ > 0) std::memcpy(larger.get(), b.bytes.get(), used_);
    b.bytes = std::move(larger);
    b.capacity = grown;
  }
  return b.bytes.get() + used_;
}

int SocketConnection::commit(const char* end) {
  used_ = static_cast<size_t>(end - gathered_.bytes.get());
  return used_ >= kSendThreshold ? flush() : 0;
}

int SocketConnection::flush() {
  if (used_ == 0) return 0;
  const bool sent = send_all(fd_, gathered_.bytes.get(), used_, &progress_) >= 0;
  used_ = 0;
  if (sent) return 0;
  report_error("[send_data_chunk]");
  return 1;
}

int SocketConnection::send_at_once(std::string_view bytes, const char* step, int flags) {
  if (flush() != 0) return 1;
  if (send_all(fd_, bytes.data(), bytes.size(), &progress_, flags) >= 0) return 0;
  report_error(step);
  return 1;
}

int SocketConnection::send_now(std::string_view bytes, const char* step) { return send_at_once(bytes, step, 0); }

int SocketConnection::send_ahead(std::string_view bytes, const char* step) {
  return send_at_once(bytes, step, MSG_MORE);
}
