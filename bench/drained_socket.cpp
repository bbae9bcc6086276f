/*
 * Makes a Unix stream socket pair and a thread that empties one end and counts the bytes. finish()
 * closes the write end before joining, because that end of stream is what lets the reader's loop
 * stop.
 */
#include "bench/drained_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

DrainedSocket::DrainedSocket() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
  write_fd_ = sv[0];
  read_fd_ = sv[1];
  reader_ = std::thread([this] {
    std::vector<char> buf(1 << 16);
    for (;;) {
      const ssize_t n = read(read_fd_, buf.data(), buf.size());
      if (n <= 0) break;
      bytes_.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
    }
  });
}

uint64_t DrainedSocket::finish() {
  if (write_fd_ >= 0) {
    close(write_fd_);
    write_fd_ = -1;
  }
  if (reader_.joinable()) reader_.join();
  if (read_fd_ >= 0) {
    close(read_fd_);
    read_fd_ = -1;
  }
  return bytes_.load();
}

// After an explicit finish() this does nothing more: the descriptors are -1 and the thread is no
// longer joinable.
DrainedSocket::~DrainedSocket() { finish(); }
