#pragma once
// The connection for the time of one answer. A page is gathered, row by row,
// and sent once kSendThreshold bytes are gathered; flush() sends the rest,
// and send_now() sends at once, after what is gathered. Each returns 0 when
// every byte went out and 1 when a send failed, reported once under its step
// name; the bytes gathered for a failed send are dropped.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

#include "protocol/send.h"

// Measured end to end over loopback against 16 KB to 2 MB: fewer, larger
// sends wake the reader less often and cost fewer calls, and from 1 MB on
// what was just built no longer sits in the cache when it is sent.
inline constexpr size_t kSendThreshold = 512 * 1024;

class Connection {
 public:
  virtual ~Connection() = default;
  // Room for `n` more bytes after what is gathered. They count once
  // commit() is given their end; the next reserve() may move the room.
  virtual char* reserve(size_t n) = 0;
  // A failed send of gathered bytes is reported as "[send_data_chunk]".
  virtual int commit(const char* end) = 0;
  virtual int flush() = 0;
  virtual int send_now(std::string_view bytes, const char* step) = 0;
  // Sends at once, as send_now() does, telling the kernel that more of the
  // answer follows at once: the reader is not woken for these bytes alone.
  virtual int send_ahead(std::string_view bytes, const char* step) = 0;

  // Gathers a copy of `bytes`, as reserve() and commit() do.
  int write(std::string_view bytes);
};

// The memory a socket connection gathers in, kept from answer to answer so
// that a page costs no fresh pages of memory.
struct SendBuffer {
  std::unique_ptr<char[]> bytes;
  size_t capacity = 0;
};

// A connected socket. When the peer has taken no byte of the answer for
// `stalled` (kStalledSend), a send fails like any other, so a peer that stops
// reading cannot hold the server; a later send of the same answer then waits
// no more. A peer that goes on taking bytes, however slowly, gets them all.
class SocketConnection final : public Connection {
 public:
  // Gathers in `buffer`, which it grows as needed.
  SocketConnection(int fd, SendBuffer& buffer, std::chrono::milliseconds stalled = kStalledSend);
  SocketConnection(const SocketConnection&) = delete;
  SocketConnection& operator=(const SocketConnection&) = delete;

  char* reserve(size_t n) override;
  int commit(const char* end) override;
  int flush() override;
  int send_now(std::string_view bytes, const char* step) override;
  int send_ahead(std::string_view bytes, const char* step) override;

 private:
  int send_at_once(std::string_view bytes, const char* step, int flags);

  int fd_;
  std::chrono::milliseconds stalled_;
  std::chrono::steady_clock::time_point progress_;
  SendBuffer& gathered_;
  size_t used_ = 0;
};
