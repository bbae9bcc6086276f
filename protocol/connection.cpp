/*
 * Gathers an answer in a buffer that outlives the connection object and passes it to send_all in
 * large pieces. Writers take room with reserve(), fill it and commit() its end, which flushes at
 * the threshold. All sends share progress_, so the stall time runs across the whole answer.
 */
#include "protocol/connection.h"

#include <algorithm>
#include <cstring>

#include <sys/socket.h>

#include "platform/step_status.h"
#include "protocol/send.h"

int Connection::write(std::string_view bytes) {
  // reserve() may free the old buffer, so `bytes` must not point into it.
  char* out = reserve(bytes.size());
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  return commit(out + bytes.size());
}

SocketConnection::SocketConnection(int fd, SendBuffer& buffer, std::chrono::milliseconds stalled)
    : fd_(fd), stalled_(stalled), progress_(std::chrono::steady_clock::now()), gathered_(buffer) {}

// From an empty buffer, a request for 100 bytes allocates 655360: the threshold of 524288 plus a
// quarter. Below the threshold, a further 131072 bytes then fit without a move.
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
  // `end` must lie in the room of the latest reserve(), as an earlier pointer may belong to a
  // freed buffer.
  used_ = static_cast<size_t>(end - gathered_.bytes.get());
  return used_ >= kSendThreshold ? flush() : 0;
}

int SocketConnection::flush() {
  if (used_ == 0) return 0;
  const StepStatus sent =
      send_all(fd_, std::string_view(gathered_.bytes.get(), used_), "[send_data_chunk]", progress_, stalled_);
  // Reset even after a failure, so a later flush cannot repeat bytes that partly went out.
  used_ = 0;
  report_step(sent);
  return sent.ok() ? 0 : 1;
}

int SocketConnection::send_at_once(std::string_view bytes, const char* step, int flags) {
  // Gathered bytes go first to keep the answer in order; if they fail, `bytes` is not tried.
  if (flush() != 0) return 1;
  const StepStatus sent = send_all(fd_, bytes, step, progress_, stalled_, flags);
  report_step(sent);
  return sent.ok() ? 0 : 1;
}

int SocketConnection::send_now(std::string_view bytes, const char* step) { return send_at_once(bytes, step, 0); }

int SocketConnection::send_ahead(std::string_view bytes, const char* step) {
  return send_at_once(bytes, step, MSG_MORE);
}
