/*
 * Replaces a file in ordered steps that share the state of one DurableReplace. look() settles
 * target_, old_ and exists_; check() reads them and sets through_, which turns the later steps
 * into a plain write or into nothing. temp_ is non-empty only between the create and the rename,
 * and tells discard() whether there is a file to remove.
 */
#include "store/replace_durably.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

#include "platform/owner_only.h"
#include "store/file_steps.h"
#include "store/file_writer.h"

namespace {
// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;
// An old mode of 04755 is kept as 0755.
constexpr mode_t kKeptBits = 0777;

// A path the kernel makes up, such as /proc/self/fd/1 that /dev/stdout
// names: its "link" may name a pipe, and only an open can follow it.
bool made_up(const std::string& path) { return path.starts_with("/proc/"); }
}  // namespace

DurableReplace::~DurableReplace() { discard(); }

void DurableReplace::discard() {
  if (temp_.empty()) return;
  file_.close();
  fs_.unlink(temp_.c_str());
  temp_.clear();
}

// The user's own file passes at once; for another's, the directory holding it decides. look() asks
// this at every link, check() once more for the final target.
StepStatus DurableReplace::check_owner(const std::string& path, const struct stat& st) {
  if (st.st_uid == geteuid()) return {};
  struct stat dir {};
  if (fs_.stat(dir_of(path).c_str(), &dir) != 0) return step_failed("[stat]");
  if (!writable_by_others(dir)) return {};
  return step_refused("[write]", "Another user's, in a directory others can write; left as it is");
}

StepStatus DurableReplace::look(const std::string& path) {
  target_ = path;
  for (int hop = 0;; ++hop) {
    if (hop > kMostLinks) return step_refused("[readlink]", "Too many levels of symbolic links");
    if (made_up(target_)) break;
    struct stat st {};
    if (fs_.lstat(target_.c_str(), &st) != 0) {
      // A dangling link ends here with the missing name as target_, so the new file is made where
      // the link points.
      if (errno == ENOENT) break;
      return step_failed("[lstat]");
    }
    if (!S_ISLNK(st.st_mode)) break;
    if (StepStatus s = check_owner(target_, st); !s.ok()) return s;
    char buf[PATH_MAX];
    const ssize_t n = fs_.readlink(target_.c_str(), buf, sizeof buf);
    if (n < 0) return step_failed("[readlink]");
    // readlink cuts a long link without an error, so a full buffer may hold only part of it.
    if (static_cast<size_t>(n) == sizeof buf) return step_refused("[readlink]", "Link too long");
    const std::string link(buf, static_cast<size_t>(n));
    // A relative link counts from the link's own directory: "../d/bm.txt" found at "/u/bm.txt"
    // gives "/u/../d/bm.txt".
    target_ = link.starts_with('/') ? link : dir_of(target_) + "/" + link;
  }
  exists_ = fs_.stat(target_.c_str(), &old_) == 0;
  if (!exists_ && errno != ENOENT && errno != ENOTDIR) return step_failed("[stat]");
  return {};
}

StepStatus DurableReplace::check() {
  if (!exists_) return {};
  if (S_ISDIR(old_.st_mode)) return step_error("[write]", EISDIR);
  if (StepStatus s = check_owner(target_, old_); !s.ok()) return s;
  // A regular file reached through /proc is not replaced, as no temporary file can be made and
  // renamed there.
  if (S_ISREG(old_.st_mode) && !made_up(target_)) return {};
  if (!rules_.write_through) return step_refused("[write]", "Not a regular file");
  through_ = true;
  return {};
}

StepStatus DurableReplace::open_file() {
  if (through_) {
    file_ = UniqueFd(fs_, fs_.open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    return file_.valid() ? StepStatus{} : step_failed(kOpenStep);
  }
  const std::string temp = target_ + ".tmp";
  if (StepStatus s = create_new(fs_, temp, file_); !s.ok()) return s;
  // Set only after the create succeeded, so that discard() never unlinks a file this object did
  // not make.
  temp_ = temp;
  // Rewritten in place, the old file would have kept its permission bits;
  // the new one keeps them too, but no bit that would run it as its owner.
  const mode_t mode = exists_ ? old_.st_mode & kKeptBits : rules_.new_mode;
  if ((exists_ || mode != kNewFileMode) && fs_.fchmod(file_.get(), mode) != 0) return step_failed("[fchmod]");
  return {};
}

StepStatus DurableReplace::open_dir() {
  if (through_) return {};
  // Without the "::" the name would find this member, not the free function.
  return ::open_dir(fs_, dir_of(target_), dir_);
}

StepStatus DurableReplace::flush(FileWriter& out) {
  if (through_) return out.flush();
  return flush_and_sync(fs_, file_, out);
}

StepStatus DurableReplace::close_file() { return file_.close() == 0 ? StepStatus{} : step_failed("[close]"); }

StepStatus DurableReplace::put_in_place() {
  if (through_) return {};
  if (fs_.rename(temp_.c_str(), target_.c_str()) != 0) return step_failed("[rename]");
  // The temporary name is free again; left set, it would have discard() unlink whatever another
  // run puts there.
  temp_.clear();
  return {};
}

StepStatus DurableReplace::sync_dir() {
  if (through_) return {};
  return sync_fd(fs_, dir_);
}

// The directory is opened before anything is written, so failing to open it leaves the old file in
// place. Each early return destroys `r`, which removes the temporary file.
StepStatus replace_durably(FileOps& fs, const std::string& path, const FillFile& fill, const TargetRules& rules) {
  DurableReplace r(fs, rules);
  StepStatus s = r.look(path);
  if (s.ok()) s = r.check();
  if (s.ok()) s = r.open_file();
  if (s.ok()) s = r.open_dir();
  if (!s.ok()) return s;
  FileWriter out(fs, r.file().get());
  if (s = fill(out); !s.ok()) return s;
  if (s = r.flush(out); !s.ok()) return s;
  if (s = r.close_file(); !s.ok()) return s;
  if (s = r.put_in_place(); !s.ok()) return s;
  return r.sync_dir();
}
