/*
 * Each overridden call is written down first, then either fails without touching the file system
 * or goes on to the real layer through FileOpsWrapper. The calls that can fail share one counter
 * in fail_now, while close, unlink and rmdir only leave a note and go through. Descriptors are
 * logged by path, which works because open fills the table that close empties.
 */
#include "tests/support/faulty_file_ops.h"

// A descriptor that did not come from this object's open has no entry and shows as, say, "fd 7". A
// later rename does not change the name shown.
std::string FaultyFileOps::name_of(int fd) const {
  const auto it = open_paths_.find(fd);
  return it == open_paths_.end() ? "fd " + std::to_string(fd) : it->second;
}

// Only one call fails: with fail_at_ 3, calls 1 and 2 pass, 3 fails and 4 passes again. The count
// is at least 1 when compared, so 0 never matches. errno is set last, so the logging before it
// cannot overwrite it.
bool FaultyFileOps::fail_now(const std::string& entry) {
  note(entry);
  counted_.push_back(entry);
  ++calls_;
  if (calls_ != fail_at_) return false;
  errno = error_;
  return true;
}

int FaultyFileOps::open(const char* path, int flags, mode_t mode) {
  // Runs even when this open is the one to fail. An unset hook is skipped, since calling an empty
  // std::function throws.
  if (before_open) before_open(path);
  if (fail_now(std::string("open ") + path)) return -1;
  const int fd = FileOpsWrapper::open(path, flags, mode);
  if (fd >= 0) open_paths_[fd] = path;
  return fd;
}
ssize_t FaultyFileOps::read(int fd, void* buf, size_t count) {
  return fail_now("read " + name_of(fd)) ? -1 : FileOpsWrapper::read(fd, buf, count);
}
ssize_t FaultyFileOps::write(int fd, const void* buf, size_t count) {
  return fail_now("write " + name_of(fd)) ? -1 : FileOpsWrapper::write(fd, buf, count);
}
int FaultyFileOps::fsync(int fd) { return fail_now("fsync " + name_of(fd)) ? -1 : FileOpsWrapper::fsync(fd); }
int FaultyFileOps::fchmod(int fd, mode_t mode) {
  return fail_now("fchmod " + name_of(fd)) ? -1 : FileOpsWrapper::fchmod(fd, mode);
}
int FaultyFileOps::close(int fd) {
  note("close " + name_of(fd));
  // Erased after the note, which still needs the name; the system may hand the same number out
  // again.
  open_paths_.erase(fd);
  return FileOpsWrapper::close(fd);
}
int FaultyFileOps::rename(const char* from, const char* to) {
  return fail_now(std::string("rename ") + from + " " + to) ? -1 : FileOpsWrapper::rename(from, to);
}
int FaultyFileOps::link(const char* from, const char* to) {
  return fail_now(std::string("link ") + from + " " + to) ? -1 : FileOpsWrapper::link(from, to);
}
int FaultyFileOps::unlink(const char* path) {
  note(std::string("unlink ") + path);
  return FileOpsWrapper::unlink(path);
}
int FaultyFileOps::mkdir(const char* path, mode_t mode) {
  return fail_now(std::string("mkdir ") + path) ? -1 : FileOpsWrapper::mkdir(path, mode);
}
int FaultyFileOps::stat(const char* path, struct stat* st) {
  return fail_now(std::string("stat ") + path) ? -1 : FileOpsWrapper::stat(path, st);
}
int FaultyFileOps::lstat(const char* path, struct stat* st) {
  return fail_now(std::string("lstat ") + path) ? -1 : FileOpsWrapper::lstat(path, st);
}
int FaultyFileOps::fstat(int fd, struct stat* st) {
  return fail_now("fstat " + name_of(fd)) ? -1 : FileOpsWrapper::fstat(fd, st);
}
ssize_t FaultyFileOps::readlink(const char* path, char* buf, size_t size) {
  return fail_now(std::string("readlink ") + path) ? -1 : FileOpsWrapper::readlink(path, buf, size);
}
int FaultyFileOps::flock(int fd, int operation) {
  return fail_now("flock " + name_of(fd)) ? -1 : FileOpsWrapper::flock(fd, operation);
}
int FaultyFileOps::rmdir(const char* path) {
  note(std::string("rmdir ") + path);
  return FileOpsWrapper::rmdir(path);
}
char* FaultyFileOps::mkdtemp(char* pattern) {
  // Logged before the real call fills in the pattern, so the entry keeps its X's.
  return fail_now(std::string("mkdtemp ") + pattern) ? nullptr : FileOpsWrapper::mkdtemp(pattern);
}
int FaultyFileOps::list_dir(const char* path, std::vector<std::string>& names) {
  return fail_now(std::string("list_dir ") + path) ? -1 : FileOpsWrapper::list_dir(path, names);
}
