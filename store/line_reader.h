#pragma once
// Reads a file line by line in large reads through FileOps. A line is handed
// out as a view into the reader's buffer, valid until the next call; the
// buffer grows to hold a line of any length.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/file_ops.h"

class LineReader {
 public:
  // `size_hint`, the file's size if known, keeps the buffer of a small file small.
  LineReader(FileOps& fs, int fd, size_t size_hint = SIZE_MAX);
  // True once a read has failed (errno tells why); no more lines follow.
  bool failed() const { return failed_; }

 private:
  friend std::optional<std::string_view> read_line(LineReader& in);
  bool fill();

  FileOps& fs_;
  int fd_;
  std::unique_ptr<char[]> buf_;
  size_t size_;
  size_t begin_ = 0;  // first byte not handed out yet
  size_t end_ = 0;    // end of the bytes read
  bool eof_ = false;
  bool failed_ = false;
};

// The next line with its line feed (only the last line of a file may lack
// one), or none at end of file or after a failed read.
std::optional<std::string_view> read_line(LineReader& in);
