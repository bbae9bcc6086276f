#pragma once
// The file-system calls the bookmarks file is read and written with, behind
// one small interface so that a test can make any call fail. Each method has
// the POSIX call's contract (result, errno).
#include <sys/stat.h>
#include <sys/types.h>

class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int open(const char* path, int flags, mode_t mode = 0);
  virtual ssize_t read(int fd, void* buf, size_t count);
  virtual ssize_t write(int fd, const void* buf, size_t count);
  virtual int fsync(int fd);
  virtual int fchmod(int fd, mode_t mode);
  virtual int close(int fd);
  virtual int rename(const char* from, const char* to);
  virtual int link(const char* from, const char* to);
  virtual int unlink(const char* path);
  virtual int mkdir(const char* path, mode_t mode);
  virtual int stat(const char* path, struct stat* st);
  virtual int fstat(int fd, struct stat* st);
};

// The real file system.
FileOps& posix_file_ops();

// Fails its k-th call (counting from 1, over every method but close and
// unlink, which clean up after a failure) with the given errno; k = 0 never
// fails. `calls()` tells how many calls were counted, so a test can learn how
// many fault points an operation has and then try each of them.
class FaultyFileOps : public FileOps {
 public:
  explicit FaultyFileOps(int fail_at = 0, int error = 5 /* EIO */)
      : fail_at_(fail_at), error_(error) {}
  int calls() const { return calls_; }

  int open(const char* path, int flags, mode_t mode = 0) override;
  ssize_t read(int fd, void* buf, size_t count) override;
  ssize_t write(int fd, const void* buf, size_t count) override;
  int fsync(int fd) override;
  int fchmod(int fd, mode_t mode) override;
  int rename(const char* from, const char* to) override;
  int link(const char* from, const char* to) override;
  int mkdir(const char* path, mode_t mode) override;
  int stat(const char* path, struct stat* st) override;
  int fstat(int fd, struct stat* st) override;

 private:
  bool fail_now();
  int fail_at_;
  int error_;
  int calls_ = 0;
};
