#pragma once
// Every file this system replaces is replaced here, so that a crash leaves
// the old file or the whole new one: the new one is written beside the
// target under its name + ".tmp", synced, renamed over it, and the
// directory synced. What a target may be is decided here alone:
//   - symbolic links are followed and stay: the file they end at is replaced;
//   - a regular file, or a name that holds nothing yet, is replaced; the new
//     file keeps the old one's permission bits, without the set-user-id,
//     set-group-id and sticky bits;
//   - a FIFO, a device and a path under /proc (such as /dev/stdout, which
//     ends there) are written through where the caller allows it, and are
//     refused otherwise; a directory is refused;
//   - in a directory others can write, a link, file or FIFO that is not the
//     user's own is neither followed, replaced nor written through.
#include <functional>
#include <string>
#include <sys/stat.h>

#include "platform/file_ops.h"
#include "platform/step_status.h"
#include "platform/unique_fd.h"
#include "store/file_steps.h"

class FileWriter;

struct TargetRules {
  // FIFOs, devices and /proc paths are written through (an export), not refused.
  bool write_through = false;
  // The permission bits of a file made where there was none.
  mode_t new_mode = kNewFileMode;
};

// The steps of one replacement, for a caller whose own steps come between
// them (the save: its backups, its check that the file is still the one it
// read). Each returns its status; the caller stops at the first failure.
// The temporary file goes when this does, unless it was put in place.
class DurableReplace {
 public:
  DurableReplace(FileOps& fs, const TargetRules& rules) : fs_(fs), rules_(rules) {}
  ~DurableReplace();
  DurableReplace(const DurableReplace&) = delete;
  DurableReplace& operator=(const DurableReplace&) = delete;

  // Follows the links from `path` and looks at the file they end at.
  StepStatus look(const std::string& path);
  const std::string& target() const { return target_; }
  bool exists() const { return exists_; }
  const struct stat& old() const { return old_; }
  // Whether the target may be had by the rules above; after look().
  StepStatus check();
  // True after check() when the target is to be written through.
  bool through() const { return through_; }

  // Makes the new file beside the target, with the mode it is to keep, or
  // opens the target to write through it.
  StepStatus open_file();
  // Opens the target's directory, to be synced once the new file has its name.
  StepStatus open_dir();
  // The new file (or the target written through).
  const UniqueFd& file() const { return file_; }
  // Writes what `out` holds and syncs it; no sync for a file written through.
  StepStatus flush(FileWriter& out);
  StepStatus close_file();
  StepStatus put_in_place();
  StepStatus sync_dir();
  // Removes the new file while it still lies under its temporary name.
  void discard();

 private:
  // Refused when `st`, found at `path`, is not the user's own and lies in a
  // directory others can write.
  StepStatus check_owner(const std::string& path, const struct stat& st);

  FileOps& fs_;
  TargetRules rules_;
  std::string target_;
  struct stat old_ {};
  bool exists_ = false;
  bool through_ = false;
  std::string temp_;  // set while the new file lies under its temporary name
  UniqueFd file_, dir_;
};

// Writes what `fill` puts into the writer and returns its status.
using FillFile = std::function<StepStatus(FileWriter& out)>;

// The whole replacement of `path` by what `fill` writes. On failure the
// target is as it was, unless only the final directory sync failed, and no
// temporary file is left.
StepStatus replace_durably(FileOps& fs, const std::string& path, const FillFile& fill, const TargetRules& rules);
