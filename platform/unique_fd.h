#pragma once
// A descriptor owned by one object and closed when the owner goes: through
// the file layer that opened it, or, for a plain descriptor (a socket, a
// file opened directly), with close(2). close() closes it earlier and tells
// how that went, for a step where a failed close means lost data.
#include <unistd.h>

#include <utility>

#include "platform/file_ops.h"

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(FileOps& fs, int fd) : fs_(&fs), fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fs_(o.fs_), fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
      close();
      fs_ = o.fs_;
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~UniqueFd() { close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // 0, or -1 with errno when the close failed; 0 when nothing was open.
  int close() {
    if (fd_ < 0) return 0;
    const int fd = std::exchange(fd_, -1);
    return fs_ != nullptr ? fs_->close(fd) : ::close(fd);
  }

 private:
  FileOps* fs_ = nullptr;
  int fd_ = -1;
};
