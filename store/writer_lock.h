#pragma once
// The writers of the bookmarks file take turns for the whole change: a
// command that may save takes the lock before it reads the file and keeps it
// until its save is done, so that no writer saves a store that predates
// another's save. Readers never take it.
//
// The lock is an flock on ".lock" beside the bookmarks file, a regular file
// that only the user can open (created 0600, never followed as a link):
// another local user, who may read the directory, cannot hold it.
#include <string>

#include "platform/file_ops.h"
#include "platform/step_status.h"
#include "platform/unique_fd.h"

class WriterLock {
 public:
  // Takes the lock for the bookmarks file `bm_path`, making its directory
  // (0700) when it is missing, and waits up to two seconds for another
  // writer to finish. Whether that worked is in status().
  WriterLock(FileOps& fs, const std::string& bm_path);

  bool held() const { return status_.ok(); }
  // Ok while held; otherwise why not, e.g. "[flock]" after the wait, or
  // "[.lock]: Permission denied" when something else lies under the name.
  const StepStatus& status() const { return status_; }

 private:
  UniqueFd fd_;
  StepStatus status_;
};

// The lock file of the bookmarks file `bm_path`.
std::string lock_path(const std::string& bm_path);
