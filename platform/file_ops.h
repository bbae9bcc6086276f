#pragma once
// The file-system calls the bookmarks file is read and written with, and the
// clock that dates its daily backups, behind one interface so that a test
// can make any call fail, watch the order of the calls or set the date.
// Each file method has the POSIX call's contract (result, errno).
//
// PosixFileOps is the real system. FileOpsWrapper forwards every call to
// another FileOps, so that a decorator overrides the calls it changes and
// cannot let one slip past to the real system by forgetting it.
#include <ctime>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/types.h>

class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int open(const char* path, int flags, mode_t mode = 0) = 0;
  virtual ssize_t read(int fd, void* buf, size_t count) = 0;
  virtual ssize_t write(int fd, const void* buf, size_t count) = 0;
  virtual int fsync(int fd) = 0;
  virtual int fchmod(int fd, mode_t mode) = 0;
  virtual int close(int fd) = 0;
  virtual int rename(const char* from, const char* to) = 0;
  virtual int link(const char* from, const char* to) = 0;
  virtual int unlink(const char* path) = 0;
  virtual int mkdir(const char* path, mode_t mode) = 0;
  virtual int stat(const char* path, struct stat* st) = 0;
  virtual int lstat(const char* path, struct stat* st) = 0;
  virtual int fstat(int fd, struct stat* st) = 0;
  virtual ssize_t readlink(const char* path, char* buf, size_t size) = 0;
  virtual int flock(int fd, int operation) = 0;
  virtual int rmdir(const char* path) = 0;
  // mkdtemp(3): the trailing "XXXXXX" of `pattern` is replaced by the name
  // of the directory made.
  virtual char* mkdtemp(char* pattern) = 0;
  // The names in a directory, "." and ".." left out: 0, or -1 with errno.
  virtual int list_dir(const char* path, std::vector<std::string>& names) = 0;
  // The wall-clock time now, in seconds since the epoch.
  virtual time_t now() = 0;
  virtual void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) = 0;
  virtual int munmap(void* addr, size_t length) = 0;
};

class PosixFileOps : public FileOps {
 public:
  int open(const char* path, int flags, mode_t mode = 0) override;
  ssize_t read(int fd, void* buf, size_t count) override;
  ssize_t write(int fd, const void* buf, size_t count) override;
  int fsync(int fd) override;
  int fchmod(int fd, mode_t mode) override;
  int close(int fd) override;
  int rename(const char* from, const char* to) override;
  int link(const char* from, const char* to) override;
  int unlink(const char* path) override;
  int mkdir(const char* path, mode_t mode) override;
  int stat(const char* path, struct stat* st) override;
  int lstat(const char* path, struct stat* st) override;
  int fstat(int fd, struct stat* st) override;
  ssize_t readlink(const char* path, char* buf, size_t size) override;
  int flock(int fd, int operation) override;
  int rmdir(const char* path) override;
  char* mkdtemp(char* pattern) override;
  int list_dir(const char* path, std::vector<std::string>& names) override;
  time_t now() override;
  void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) override;
  int munmap(void* addr, size_t length) override;
};

class FileOpsWrapper : public FileOps {
 public:
  explicit FileOpsWrapper(FileOps& target) : target_(target) {}
  FileOps& target() const { return target_; }

  int open(const char* path, int flags, mode_t mode = 0) override { return target_.open(path, flags, mode); }
  ssize_t read(int fd, void* buf, size_t count) override { return target_.read(fd, buf, count); }
  ssize_t write(int fd, const void* buf, size_t count) override { return target_.write(fd, buf, count); }
  int fsync(int fd) override { return target_.fsync(fd); }
  int fchmod(int fd, mode_t mode) override { return target_.fchmod(fd, mode); }
  int close(int fd) override { return target_.close(fd); }
  int rename(const char* from, const char* to) override { return target_.rename(from, to); }
  int link(const char* from, const char* to) override { return target_.link(from, to); }
  int unlink(const char* path) override { return target_.unlink(path); }
  int mkdir(const char* path, mode_t mode) override { return target_.mkdir(path, mode); }
  int stat(const char* path, struct stat* st) override { return target_.stat(path, st); }
  int lstat(const char* path, struct stat* st) override { return target_.lstat(path, st); }
  int fstat(int fd, struct stat* st) override { return target_.fstat(fd, st); }
  ssize_t readlink(const char* path, char* buf, size_t size) override {
    return target_.readlink(path, buf, size);
  }
  int flock(int fd, int operation) override { return target_.flock(fd, operation); }
  int rmdir(const char* path) override { return target_.rmdir(path); }
  char* mkdtemp(char* pattern) override { return target_.mkdtemp(pattern); }
  int list_dir(const char* path, std::vector<std::string>& names) override {
    return target_.list_dir(path, names);
  }
  time_t now() override { return target_.now(); }
  void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) override {
    return target_.mmap(addr, length, prot, flags, fd, offset);
  }
  int munmap(void* addr, size_t length) override { return target_.munmap(addr, length); }

 private:
  FileOps& target_;
};

// The real file system and clock.
FileOps& posix_file_ops();
