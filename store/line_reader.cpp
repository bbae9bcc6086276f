#include "store/line_reader.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kReadSize = 1 << 20;
constexpr size_t kSmallest = 4096;
}  // namespace

// One byte more than the file, so that its end is seen in the first read.
LineReader::LineReader(FileOps& fs, int fd, size_t size_hint)
    : fs_(fs), fd_(fd), size_(std::clamp(size_hint < kReadSize ? size_hint + 1 : kReadSize, kSmallest, kReadSize)) {
  buf_ = std::make_unique_for_overwrite<char[]>(size_);
}

// Moves the unread bytes to the front, makes room for a chunk, and reads once.
bool LineReader::fill() {
  if (begin_ > 0) {
    std::memmove(buf_.get(), buf_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // A line longer than the buffer doubles it.
  if (end_ == size_) {
    auto bigger = std::make_unique_for_overwrite<char[]>(size_ * 2);
    std::memcpy(bigger.get(), buf_.get(), end_);
    buf_ = std::move(bigger);
    size_ *= 2;
  }
  const ssize_t n = fs_.read(fd_, buf_.get() + end_, size_ - end_);
  if (n < 0) {
    failed_ = true;
    return false;
  }
  if (n == 0) {
    eof_ = true;
    return false;
  }
  end_ += static_cast<size_t>(n);
  return true;
}

std::optional<std::string_view> read_line(LineReader& in) {
  size_t scanned = 0;  // bytes from begin_ on known to hold no line feed
  for (;;) {
    const char* line = in.buf_.get() + in.begin_;
    const size_t avail = in.end_ - in.begin_;
    if (const void* lf = std::memchr(line + scanned, '\n', avail - scanned)) {
      const size_t len = static_cast<size_t>(static_cast<const char*>(lf) - line) + 1;
      in.begin_ += len;
      return std::string_view(line, len);
    }
    scanned = avail;
    if (in.eof_ || in.failed_ || !in.fill()) break;
  }
  if (in.failed_ || in.begin_ == in.end_) return std::nullopt;
  std::string_view last(in.buf_.get() + in.begin_, in.end_ - in.begin_);
  in.begin_ = in.end_;
  return last;
}
