#include "platform/file_ops.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

int FileOps::open(const char* path, int flags, mode_t mode) {
  int fd;
  do fd = ::open(path, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}
ssize_t FileOps::read(int fd, void* buf, size_t count) {
  ssize_t n;
  do n = ::read(fd, buf, count);
  while (n < 0 && errno == EINTR);
  return n;
}
ssize_t FileOps::write(int fd, const void* buf, size_t count) {
  ssize_t n;
  do n = ::write(fd, buf, count);
  while (n < 0 && errno == EINTR);
  return n;
}
int FileOps::fsync(int fd) { return ::fsync(fd); }
int FileOps::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileOps::close(int fd) { return ::close(fd); }
int FileOps::rename(const char* from, const char* to) { return ::rename(from, to); }
int FileOps::link(const char* from, const char* to) { return ::link(from, to); }
int FileOps::unlink(const char* path) { return ::unlink(path); }
int FileOps::flock(int fd, int operation) {
  int r;
  do r = ::flock(fd, operation);
  while (r < 0 && errno == EINTR);
  return r;
}
int FileOps::mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int FileOps::stat(const char* path, struct stat* st) { return ::stat(path, st); }
int FileOps::lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int FileOps::fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
ssize_t FileOps::readlink(const char* path, char* buf, size_t size) { return ::readlink(path, buf, size); }

FileOps& posix_file_ops() {
  static FileOps ops;
  return ops;
}
