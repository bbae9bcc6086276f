/*
 * Turns FileOps calls into small steps, each of which reports a failure as a labelled StepStatus.
 * copy_file is the longest chain: create_new makes the file, append_file feeds it through a
 * FileWriter, and flush_and_sync empties that writer before the fsync. Open files go back through
 * UniqueFd references, so the caller holds the descriptor even when a later step fails.
 */
#include "store/file_steps.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>

#include "platform/owner_only.h"
#include "store/file_writer.h"

namespace {
constexpr size_t kCopyBuffer = 64 * 1024;
}  // namespace

std::string dir_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/bm.txt" the slash is at 0 and substr would give an empty name.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string old_bookmarks_path(const std::string& bm_path) {
  return dir_of(bm_path) + "/bookmarks.html";
}

StepStatus check_own_dir(FileOps& fs, const std::string& dir, bool create, const char* step) {
  struct stat st {};
  if (fs.stat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return step_failed("[stat]");
    if (!create) return {};
    // A new user has no configuration directory yet; its parent must exist.
    if (fs.mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return step_failed("[mkdir]");
    // EEXIST passes above because another process may have made the directory first; st is filled
    // again so that what is there now gets the same check.
    if (fs.stat(dir.c_str(), &st) != 0) return step_failed("[stat]");
  }
  if (!writable_by_owner_only(st)) return step_refused(step, "Permission denied");
  return {};
}

StepStatus create_new(FileOps& fs, const std::string& path, UniqueFd& fd) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  fd = UniqueFd(fs, fs.open(path.c_str(), flags, kNewFileMode));
  // O_EXCL fails on any leftover, even a dangling link. The create is retried only once, so a name
  // that reappears after the unlink is an error.
  if (!fd.valid() && errno == EEXIST) {
    if (fs.unlink(path.c_str()) != 0) return step_failed("[unlink]");
    fd = UniqueFd(fs, fs.open(path.c_str(), flags, kNewFileMode));
  }
  return fd.valid() ? StepStatus{} : step_failed(kOpenStep);
}

StepStatus open_dir(FileOps& fs, const std::string& dir, UniqueFd& fd) {
  fd = UniqueFd(fs, fs.open(dir.c_str(), O_RDONLY | O_DIRECTORY));
  return fd.valid() ? StepStatus{} : step_failed("[open]");
}

StepStatus sync_fd(FileOps& fs, const UniqueFd& fd) {
  return fs.fsync(fd.get()) == 0 ? StepStatus{} : step_failed("[fsync]");
}

StepStatus flush_and_sync(FileOps& fs, const UniqueFd& fd, FileWriter& out) {
  if (StepStatus s = out.flush(); !s.ok()) return s;
  return sync_fd(fs, fd);
}

bool link_impossible(int error) { return error == EXDEV || error == EPERM || error == EMLINK; }

StepStatus append_file(FileOps& fs, const std::string& from, FileWriter& out) {
  const UniqueFd in(fs, fs.open(from.c_str(), O_RDONLY | O_NONBLOCK));
  if (!in.valid()) return step_failed(kOpenStep);
  char buf[kCopyBuffer];
  for (;;) {
    const ssize_t n = fs.read(in.get(), buf, sizeof buf);
    if (n < 0) return step_failed("[read]");
    if (n == 0) return {};
    // put() returns no status; a failed write shows up at the caller's flush().
    out.put(std::string_view(buf, static_cast<size_t>(n)));
  }
}

StepStatus copy_file(FileOps& fs, const std::string& from, const std::string& to, mode_t mode, UniqueFd& out) {
  if (StepStatus s = create_new(fs, to, out); !s.ok()) return s;
  // Set through the descriptor, where the umask does not apply, and before any data is in the
  // file.
  if (fs.fchmod(out.get(), mode) != 0) return step_failed("[fchmod]");
  FileWriter writer(fs, out.get());
  if (StepStatus s = append_file(fs, from, writer); !s.ok()) return s;
  return flush_and_sync(fs, out, writer);
}
