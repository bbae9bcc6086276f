#include "protocol/connection.h"

#include <sys/socket.h>
#include <sys/time.h>

#include "platform/report.h"
#include "protocol/send.h"

SocketConnection::SocketConnection(int fd) : fd_(fd) {
  // The limit stays on the socket after the answer, so a chat reply on a
  // kept-open connection is bounded alike.
  const timeval stalled{kStalledSendSeconds, 0};
  setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &stalled, sizeof stalled);
}

int SocketConnection::write(std::string_view bytes) {
  if (gathered_.capacity() < kSendThreshold) gathered_.reserve(kSendThreshold + kSendThreshold / 4);
  gathered_.append(bytes);
  return gathered_.size() >= kSendThreshold ? flush() : 0;
}

int SocketConnection::flush() {
  if (gathered_.empty()) return 0;
  const bool sent = send_all(fd_, gathered_.data(), gathered_.size()) >= 0;
  gathered_.clear();
  if (sent) return 0;
  report_error("[send_data_chunk]");
  return 1;
}

int SocketConnection::send_now(std::string_view bytes, const char* step) {
  if (flush() != 0) return 1;
  if (send_all(fd_, bytes.data(), bytes.size()) >= 0) return 0;
  report_error(step);
  return 1;
}
