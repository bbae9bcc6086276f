#pragma once
// A file layer over the real one for tests: it fails its k-th call with a
// chosen errno, records every call in order, and can act just before a
// path is opened (to play another process writing meanwhile).
#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/file_ops.h"

class FaultyFileOps : public FileOpsWrapper {
 public:
  // Fails call k (counting from 1, over every method but close, unlink
  // and rmdir, which clean up after a failure) with `error`; k = 0 never fails.
  explicit FaultyFileOps(int fail_at = 0, int error = EIO)
      : FileOpsWrapper(posix_file_ops()), fail_at_(fail_at), error_(error) {}
  // How many calls were counted, so a test can learn how many fault points
  // an operation has and then try each of them.
  int calls() const { return calls_; }
  // Every call so far as "<call> <path>", a descriptor shown by the path it
  // was opened with, rename and link as "<call> <from> <to>".
  const std::vector<std::string>& log() const { return log_; }
  // The counted calls alone, in the same form: entry k-1 is call k.
  const std::vector<std::string>& counted() const { return counted_; }
  // Runs before every open, with the path about to be opened.
  std::function<void(const std::string& path)> before_open;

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

 private:
  // Records the call; true when it is the one to fail (errno is then set).
  bool fail_now(const std::string& entry);
  void note(const std::string& entry) { log_.push_back(entry); }
  std::string name_of(int fd) const;

  int fail_at_;
  int error_;
  int calls_ = 0;
  std::vector<std::string> log_;
  std::vector<std::string> counted_;
  std::map<int, std::string> open_paths_;
};
