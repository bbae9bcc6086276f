#pragma once
// The whole of a file, or of standard input, read for import: from a
// regular file, a FIFO, a pipe or a device alike.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_ops.h"
#include "platform/step_status.h"

// Larger inputs are refused rather than half read.
inline constexpr size_t kMaxInputBytes = size_t{2} << 30;

// The bytes read. A regular file is mapped, so that its pages are the file
// system's own rather than copies of them; anything else is read into
// memory that large pages back, faulted in a few hundred times rather than
// a hundred thousand for a file of hundreds of megabytes. At least
// `kInputPadding` readable bytes follow the text, for a parser that reads
// in blocks past its end. A file cut short while it is mapped ends the
// process with SIGBUS; browsers replace their files rather than rewrite them.
class InputText {
 public:
  static constexpr size_t kInputPadding = 64;

  InputText() = default;
  explicit InputText(std::string_view text);
  // The `length` bytes of `fd` from its start, mapped with the padding after
  // them; false, with nothing mapped, when the mapping fails.
  bool map(FileOps& fs, int fd, size_t length);
  InputText(InputText&& other) noexcept { *this = std::move(other); }
  InputText& operator=(InputText&& other) noexcept;
  ~InputText();

  std::string_view view() const { return {data_, size_}; }
  size_t capacity() const { return capacity_; }
  // Room for `more` bytes past the end, with the padding after them.
  bool reserve_more(size_t more);
  char* end() { return data_ + size_; }
  // The text in [from, to) will not be read again: the whole large pages
  // inside it are given back at once.
  void drop(const char* from, const char* to);
  void grow(size_t n) { size_ += n; }
  void clear();

 private:
  char* data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;  // the capacity leaves out the padding
  size_t mapped_ = 0;
  FileOps* file_ = nullptr;  // what mapped the file, or none for memory of our own
};

// Reads `path` ("-": standard input) into `text`. A failure names the input
// as the user should read it ("standard input" for "-"); one that is too
// large is refused with a text that says so.
StepStatus read_input(FileOps& fs, const std::string& path, InputText& text);
