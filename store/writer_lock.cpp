#include "store/writer_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "store/file_steps.h"

namespace {
// A change takes milliseconds; a writer that holds the lock longer is stuck.
constexpr auto kLockWait = std::chrono::seconds(2);

// Anything but the user's own private regular file could be opened, and
// locked, by someone else, or is not what we made.
bool private_file(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

StepStatus take(FileOps& fs, const std::string& bm_path, UniqueFd& fd) {
  if (StepStatus s = check_own_dir(fs, dir_of(bm_path), true, kConfigDirStep); !s.ok()) return s;
  // Non-blocking, so that a FIFO under the name cannot hold up the open.
  fd = UniqueFd(fs, fs.open(lock_path(bm_path).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!fd.valid()) return step_failed("[.lock]");
  struct stat st {};
  if (fs.fstat(fd.get(), &st) != 0) return step_failed("[fstat]");
  if (!private_file(st)) return step_refused("[.lock]", "Permission denied");
  const auto give_up = std::chrono::steady_clock::now() + kLockWait;
  while (fs.flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= give_up) return step_failed("[flock]");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}
}  // namespace

std::string lock_path(const std::string& bm_path) { return dir_of(bm_path) + "/.lock"; }

WriterLock::WriterLock(FileOps& fs, const std::string& bm_path) : status_(take(fs, bm_path, fd_)) {
  if (!status_.ok()) fd_.close();
}
