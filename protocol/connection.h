#pragma once
// The connection for the time of one answer. write() gathers the bytes of a
// page and sends them once kSendThreshold bytes are gathered, flush() sends
// the rest; send_now() sends at once, after what is gathered. Each returns 0
// when every byte went out and 1 when a send failed, reported once under its
// step name; the bytes gathered for a failed send are dropped.
#include <string>
#include <string_view>

// Measured over loopback: 64 KB sends cost no more per byte than larger ones.
inline constexpr size_t kSendThreshold = 64 * 1024;

class Connection {
 public:
  virtual ~Connection() = default;
  // A failed send of gathered bytes is reported as "[send_data_chunk]".
  virtual int write(std::string_view bytes) = 0;
  virtual int flush() = 0;
  virtual int send_now(std::string_view bytes, const char* step) = 0;
};

// A connected socket. A send that makes no progress for kStalledSendSeconds
// fails like any other, so a peer that stops reading cannot hold the server.
class SocketConnection final : public Connection {
 public:
  static constexpr int kStalledSendSeconds = 10;

  explicit SocketConnection(int fd);
  SocketConnection(const SocketConnection&) = delete;
  SocketConnection& operator=(const SocketConnection&) = delete;

  int write(std::string_view bytes) override;
  int flush() override;
  int send_now(std::string_view bytes, const char* step) override;

 private:
  int fd_;
  std::string gathered_;
};
