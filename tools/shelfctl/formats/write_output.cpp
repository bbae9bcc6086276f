#include "tools/shelfctl/formats/write_output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/unique_fd.h"

namespace {
std::string failure(const std::string& what, const std::string& path, int err) {
  return "cannot " + what + " " + path + ": " + std::strerror(err);
}

bool write_all(FileOps& fs, int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = fs.write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The file a chain of symbolic links ends at, or none (errno set) when it
// loops or a link cannot be read.
std::optional<std::string> link_target(FileOps& fs, std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (fs.lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      return std::nullopt;
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = fs.readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    target.resize(static_cast<size_t>(n));
    const std::filesystem::path next(target);
    path = next.is_absolute() ? target : (std::filesystem::path(path).parent_path() / next).string();
  }
  errno = ELOOP;
  return std::nullopt;
}

bool system_path(const std::string& path) { return path.starts_with("/dev/") || path.starts_with("/proc/"); }

std::optional<std::string> write_through(FileOps& fs, const std::string& path, std::string_view text) {
  UniqueFd fd(fs, fs.open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0));
  if (!fd.valid()) return failure("open", path, errno);
  if (!write_all(fs, fd.get(), text)) return failure("write", path, errno);
  if (fd.close() != 0) return failure("write", path, errno);
  return std::nullopt;
}

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::optional<std::string> replace(FileOps& fs, const std::string& target, std::string_view text, mode_t mode) {
  std::string temp = target + ".XXXXXX";
  UniqueFd fd(fs, mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return failure("create a file beside", target, errno);
  const auto fail = [&](const char* what) {
    const int err = errno;
    fd.close();
    fs.unlink(temp.c_str());
    return failure(what, target, err);
  };
  if (!write_all(fs, fd.get(), text) || fs.fsync(fd.get()) != 0) return fail("write");
  if (fs.fchmod(fd.get(), mode) != 0) return fail("set the permissions of");
  if (fd.close() != 0) return fail("write");
  if (fs.rename(temp.c_str(), target.c_str()) != 0) return fail("replace");
  return std::nullopt;
}
}  // namespace

std::optional<std::string> write_output(const std::string& path, std::string_view text) {
  FileOps& fs = posix_file_ops();
  if (system_path(path)) return write_through(fs, path, text);
  const auto target = link_target(fs, path);
  if (!target) return failure("follow the link", path, errno);
  if (system_path(*target)) return write_through(fs, *target, text);
  struct stat st {};
  if (fs.stat(target->c_str(), &st) != 0) {
    if (errno != ENOENT) return failure("write", *target, errno);
    return replace(fs, *target, text, new_file_mode());
  }
  if (S_ISDIR(st.st_mode)) return failure("write", *target, EISDIR);
  if (!S_ISREG(st.st_mode)) return write_through(fs, *target, text);
  return replace(fs, *target, text, st.st_mode & 07777);
}
