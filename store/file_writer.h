#pragma once
// Buffered writing of a whole file through FileOps: text is gathered into one
// reused chunk and written in large writes, short writes continued. After the
// first failed write nothing more is written, and flush() tells why.
#include <memory>
#include <string_view>

#include "platform/file_ops.h"
#include "platform/step_status.h"

class FileWriter {
 public:
  FileWriter(FileOps& fs, int fd);
  void put(std::string_view text);
  void put(char c);
  void put_int(int value);
  // Writes what is buffered; "[write]" with the error of the first write
  // that failed (EIO for one that wrote nothing), if any did.
  StepStatus flush();

 private:
  bool write_out(const char* data, size_t count);

  FileOps& fs_;
  int fd_;
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0;
  bool failed_ = false;
  int error_ = 0;
};
