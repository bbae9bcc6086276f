#pragma once
// A connected stream socket whose far end a thread reads and throws away, so
// that a page writer streams into it as fast as the kernel takes the bytes.
#include <atomic>
#include <cstdint>
#include <thread>

class DrainedSocket {
 public:
  DrainedSocket();
  ~DrainedSocket();
  DrainedSocket(const DrainedSocket&) = delete;
  DrainedSocket& operator=(const DrainedSocket&) = delete;

  // The end to write to; -1 when the socket could not be made.
  int fd() const { return write_fd_; }
  // Closes the write end, waits for the reader and gives every byte it read.
  uint64_t finish();

 private:
  int write_fd_ = -1;
  int read_fd_ = -1;
  std::atomic<uint64_t> bytes_{0};
  std::thread reader_;
};
