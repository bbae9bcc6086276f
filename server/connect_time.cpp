#include "server/connect_time.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
// Kernels since 6.7 append, beyond what this system's headers declare, the
// milliseconds from the first SYN-ACK to the end of the handshake when the
// SYN-ACK had to be sent again (which is how the listener's deferral ends
// for a connection that stays silent); the kernel never moves a field once
// it is there. On an older kernel that wait is not known, and the time
// counts from the end of the handshake: never less than the connection's due.
constexpr size_t kHandshakeWaitAt = 244;
}  // namespace

std::chrono::steady_clock::time_point connected_at(int conn, std::chrono::steady_clock::time_point now) {
  alignas(8) unsigned char raw[kHandshakeWaitAt + 64] = {};
  socklen_t got = sizeof raw;
  if (getsockopt(conn, IPPROTO_TCP, TCP_INFO, raw, &got) != 0 || got < sizeof(tcp_info)) return now;
  tcp_info info;
  std::memcpy(&info, raw, sizeof info);
  // Nothing has been received since the handshake ended, so the time since
  // the last data is the time since the kernel made the connection.
  uint32_t ago_ms = info.tcpi_last_data_recv;
  if (got >= kHandshakeWaitAt + sizeof(uint32_t)) {
    uint32_t waited_ms;
    std::memcpy(&waited_ms, raw + kHandshakeWaitAt, sizeof waited_ms);
    ago_ms += waited_ms;
  }
  return now - std::chrono::milliseconds(ago_ms);
}
