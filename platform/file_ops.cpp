#include "platform/file_ops.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

int PosixFileOps::open(const char* path, int flags, mode_t mode) {
  int fd;
  do fd = ::open(path, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}
ssize_t PosixFileOps::read(int fd, void* buf, size_t count) {
  ssize_t n;
  do n = ::read(fd, buf, count);
  while (n < 0 && errno == EINTR);
  return n;
}
ssize_t PosixFileOps::write(int fd, const void* buf, size_t count) {
  ssize_t n;
  do n = ::write(fd, buf, count);
  while (n < 0 && errno == EINTR);
  return n;
}
int PosixFileOps::fsync(int fd) { return ::fsync(fd); }
int PosixFileOps::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int PosixFileOps::close(int fd) { return ::close(fd); }
int PosixFileOps::rename(const char* from, const char* to) { return ::rename(from, to); }
int PosixFileOps::link(const char* from, const char* to) { return ::link(from, to); }
int PosixFileOps::unlink(const char* path) { return ::unlink(path); }
int PosixFileOps::flock(int fd, int operation) {
  int r;
  do r = ::flock(fd, operation);
  while (r < 0 && errno == EINTR);
  return r;
}
int PosixFileOps::rmdir(const char* path) { return ::rmdir(path); }
char* PosixFileOps::mkdtemp(char* pattern) { return ::mkdtemp(pattern); }
int PosixFileOps::mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int PosixFileOps::stat(const char* path, struct stat* st) { return ::stat(path, st); }
int PosixFileOps::lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int PosixFileOps::fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
ssize_t PosixFileOps::readlink(const char* path, char* buf, size_t size) { return ::readlink(path, buf, size); }
int PosixFileOps::list_dir(const char* path, std::vector<std::string>& names) {
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return -1;
  names.clear();
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int error = errno;
  ::closedir(dir);
  if (error == 0) return 0;
  errno = error;
  return -1;
}
time_t PosixFileOps::now() { return ::time(nullptr); }

void* PosixFileOps::mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  return ::mmap(addr, length, prot, flags, fd, offset);
}

int PosixFileOps::munmap(void* addr, size_t length) { return ::munmap(addr, length); }

FileOps& posix_file_ops() {
  // Built on the first call and shared by all callers.
  static PosixFileOps ops;
  return ops;
}
