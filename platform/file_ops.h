#pragma once
// The file-system calls the bookmarks file is read and written with, behind
// one small interface so that a test can make any call fail or watch the
// order of the calls. Each method has the POSIX call's contract (result,
// errno).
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
  virtual int lstat(const char* path, struct stat* st);
  virtual int fstat(int fd, struct stat* st);
  virtual ssize_t readlink(const char* path, char* buf, size_t size);
  virtual int flock(int fd, int operation);
};

// The real file system.
FileOps& posix_file_ops();
