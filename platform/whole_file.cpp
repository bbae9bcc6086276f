/*
 * Moves whole files through the FileOps layer and deletes folder trees, returning the first step
 * that fails. Reading gathers chunks in the caller's string until a read gives 0. Writing and
 * copying share one path: create empties the target, write_all pushes the bytes, and close_written
 * tells how the close went. UniqueFd owns each descriptor opened here, so early returns close it
 * too.
 */
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/unique_fd.h"

StepStatus read_whole_file(FileOps& fs, const std::string& path, std::string& text) {
  // A FIFO put in the file's place gives what it holds, and never blocks.
  const UniqueFd fd(fs, fs.open(path.c_str(), O_RDONLY | O_NONBLOCK));
  if (!fd.valid()) return step_failed("[open]", path);
  return read_to_end(fs, fd.get(), path, text);
}

// Borrows `fd`, which stays open for the caller to close. After a failed read `text` keeps the
// bytes that came before it.
StepStatus read_to_end(FileOps& fs, int fd, const std::string& path, std::string& text) {
  text.clear();
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = fs.read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return step_failed("[read]", path);
    if (n == 0) return {};
    text.append(buf, static_cast<size_t>(n));
  }
}

namespace {
StepStatus write_all(FileOps& fs, const UniqueFd& fd, const std::string& path, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = fs.write(fd.get(), text.data(), text.size());
    if (n < 0) return step_failed("[write]", path);
    // A write that takes nothing of a regular file's data would repeat forever.
    if (n == 0) return step_error("[write]", EIO, path);
    // A short write leaves the rest for the next round: of 100 bytes with 60 taken, the last 40 go
    // on.
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

StepStatus create(FileOps& fs, const std::string& path, UniqueFd& fd) {
  fd = UniqueFd(fs, fs.open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  return fd.valid() ? StepStatus{} : step_failed("[open]", path);
}

StepStatus close_written(UniqueFd& fd, const std::string& path) {
  return fd.close() == 0 ? StepStatus{} : step_failed("[close]", path);
}
}  // namespace

StepStatus write_whole_file(FileOps& fs, const std::string& path, std::string_view text) {
  UniqueFd fd;
  StepStatus s = create(fs, path, fd);
  if (s.ok()) s = write_all(fs, fd, path, text);
  // Only a full write asks how the close went; after a failure that first status stands and the
  // destructor closes `fd`.
  return s.ok() ? close_written(fd, path) : s;
}

StepStatus copy_whole_file(FileOps& fs, const std::string& from, const std::string& to) {
  // Opened before the target is emptied, so a missing source leaves `to` untouched.
  const UniqueFd in(fs, fs.open(from.c_str(), O_RDONLY));
  if (!in.valid()) return step_failed("[open]", from);
  UniqueFd out;
  if (StepStatus s = create(fs, to, out); !s.ok()) return s;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = fs.read(in.get(), buf, sizeof buf);
    if (n < 0) return step_failed("[read]", from);
    if (n == 0) return close_written(out, to);
    if (StepStatus s = write_all(fs, out, to, {buf, static_cast<size_t>(n)}); !s.ok()) return s;
  }
}

StepStatus remove_tree(FileOps& fs, const std::string& path) {
  std::vector<std::string> names;
  if (fs.list_dir(path.c_str(), names) != 0) return step_failed("[opendir]", path);
  for (const std::string& name : names) {
    const std::string entry = path + "/" + name;
    struct stat st {};
    // lstat looks at a link itself, so a link to a folder is not S_ISDIR and goes to unlink.
    if (fs.lstat(entry.c_str(), &st) != 0) return step_failed("[lstat]", entry);
    const StepStatus removed = S_ISDIR(st.st_mode) ? remove_tree(fs, entry)
                               : fs.unlink(entry.c_str()) == 0 ? StepStatus{}
                                                               : step_failed("[unlink]", entry);
    if (!removed.ok()) return removed;
  }
  // rmdir takes only an empty folder, so it comes after every entry is gone.
  return fs.rmdir(path.c_str()) == 0 ? StepStatus{} : step_failed("[rmdir]", path);
}
