#include "store/file_steps.h"

#include <cerrno>
#include <fcntl.h>

#include "platform/report.h"
#include "store/file_writer.h"

std::string dir_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string old_bookmarks_path(const std::string& bm_path) {
  return dir_of(bm_path) + "/bookmarks.html";
}

int open_temp(FileOps& fs, const std::string& temp) {
  const int flags = O_WRONLY | O_CREAT | O_TRUNC;
  int fd = fs.open(temp.c_str(), flags, 0666);
  if (fd < 0 && errno == ENOENT) {
    // A new user has no configuration directory yet; its parent must exist.
    if (fs.mkdir(dir_of(temp).c_str(), 0700) != 0 && errno != EEXIST) {
      report_error("[mkdir]");
      return -1;
    }
    fd = fs.open(temp.c_str(), flags, 0666);
  }
  if (fd < 0) report_error("[fopen]");
  return fd;
}

int open_dir(FileOps& fs, const std::string& dir) {
  const int fd = fs.open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) report_error("[open]");
  return fd;
}

bool sync_dir(FileOps& fs, int dir_fd) {
  const bool ok = fs.fsync(dir_fd) == 0;
  if (!ok) report_error("[fsync]");
  fs.close(dir_fd);
  return ok;
}

bool finish_temp(FileOps& fs, int fd, FileWriter& out, struct stat* st) {
  const char* step = nullptr;
  if (!out.flush())
    step = "[write]";
  else if (fs.fsync(fd) != 0)
    step = "[fsync]";
  else if (st && fs.fstat(fd, st) != 0)
    step = "[fstat]";
  if (step) {
    report_error(step);
    fs.close(fd);
    return false;
  }
  if (fs.close(fd) != 0) {
    report_error("[close]");
    return false;
  }
  return true;
}
