#pragma once
// A descriptor owned by one object and closed, through the file layer that
// opened it, when the owner goes; close() closes it earlier and tells how
// that went, for a step where a failed close means lost data.
#include <utility>

#include "platform/file_ops.h"

class UniqueFd {
 public:
  UniqueFd() = default;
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
  // 0, or -1 with errno when the close failed; 0 when nothing was open.
  int close() { return fd_ < 0 ? 0 : fs_->close(std::exchange(fd_, -1)); }

 private:
  FileOps* fs_ = nullptr;
  int fd_ = -1;
};
