#include "platform/file_ops.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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
int FileOps::mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int FileOps::stat(const char* path, struct stat* st) { return ::stat(path, st); }
int FileOps::fstat(int fd, struct stat* st) { return ::fstat(fd, st); }

FileOps& posix_file_ops() {
  static FileOps ops;
  return ops;
}

bool FaultyFileOps::fail_now() {
  ++calls_;
  if (calls_ != fail_at_) return false;
  errno = error_;
  return true;
}

int FaultyFileOps::open(const char* path, int flags, mode_t mode) {
  return fail_now() ? -1 : FileOps::open(path, flags, mode);
}
ssize_t FaultyFileOps::read(int fd, void* buf, size_t count) {
  return fail_now() ? -1 : FileOps::read(fd, buf, count);
}
ssize_t FaultyFileOps::write(int fd, const void* buf, size_t count) {
  return fail_now() ? -1 : FileOps::write(fd, buf, count);
}
int FaultyFileOps::fsync(int fd) { return fail_now() ? -1 : FileOps::fsync(fd); }
int FaultyFileOps::fchmod(int fd, mode_t mode) { return fail_now() ? -1 : FileOps::fchmod(fd, mode); }
int FaultyFileOps::rename(const char* from, const char* to) {
  return fail_now() ? -1 : FileOps::rename(from, to);
}
int FaultyFileOps::link(const char* from, const char* to) {
  return fail_now() ? -1 : FileOps::link(from, to);
}
int FaultyFileOps::mkdir(const char* path, mode_t mode) {
  return fail_now() ? -1 : FileOps::mkdir(path, mode);
}
int FaultyFileOps::stat(const char* path, struct stat* st) {
  return fail_now() ? -1 : FileOps::stat(path, st);
}
int FaultyFileOps::fstat(int fd, struct stat* st) {
  return fail_now() ? -1 : FileOps::fstat(fd, st);
}
