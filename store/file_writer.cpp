/*
 * Gathers small pieces in a fixed buffer and passes them on through write_out. A failure is
 * remembered in failed_ and error_, so callers may put freely and check only the last flush. That
 * flush is required: the destructor writes nothing.
 */
#include "store/file_writer.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace {
constexpr size_t kWriteBuffer = 64 * 1024;
}

FileWriter::FileWriter(FileOps& fs, int fd)
    : fs_(fs), fd_(fd), buf_(std::make_unique_for_overwrite<char[]>(kWriteBuffer)) {}

bool FileWriter::write_out(const char* data, size_t count) {
  while (count > 0 && !failed_) {
    const ssize_t n = fs_.write(fd_, data, count);
    // A write of zero bytes counts as a failure, or the loop could spin forever.
    if (n <= 0) {
      failed_ = true;
      error_ = n < 0 ? errno : EIO;
      break;
    }
    data += n;
    count -= static_cast<size_t>(n);
  }
  return !failed_;
}

void FileWriter::put(std::string_view text) {
  if (failed_ || text.empty()) return;
  if (text.size() > kWriteBuffer - used_) {
    if (!flush().ok()) return;
    // The buffer is empty here, so a text that would fill it goes out directly, still in order.
    if (text.size() >= kWriteBuffer) {
      write_out(text.data(), text.size());
      return;
    }
  }
  std::memcpy(buf_.get() + used_, text.data(), text.size());
  used_ += text.size();
}

void FileWriter::put(char c) { put(std::string_view(&c, 1)); }

void FileWriter::put_int(int value) {
  // The longest int, -2147483648, takes 11 characters.
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  put(std::string_view(digits, static_cast<size_t>(end - digits)));
}

StepStatus FileWriter::flush() {
  if (!failed_ && used_ > 0) write_out(buf_.get(), used_);
  used_ = 0;
  return failed_ ? step_error("[write]", error_) : StepStatus{};
}
