#include "tools/shelfctl/health/store_change.h"

#include "store/bm_file.h"
#include "store/writer_lock.h"

namespace {
constexpr int kRounds = 5;

StepStatus load_seen(FileOps& fs, const std::string& bm_path, BmStore& store, FileSeen& seen) {
  store.bm_path = bm_path;
  if (StepStatus s = look_at(fs, bm_path, seen); !s.ok()) return s;
  if (seen.exists && bm_load(store, fs) != LOAD_OK) return store.load_failure;
  return {};
}
}  // namespace

StepStatus read_bookmarks(FileOps& fs, const std::string& bm_path, BmStore& store) {
  FileSeen seen;
  return load_seen(fs, bm_path, store, seen);
}

StepStatus change_bookmarks(FileOps& fs, const std::string& bm_path, const std::function<bool(BmStore&)>& change,
                            bool& saved) {
  saved = false;
  const WriterLock lock(fs, bm_path);
  if (!lock.held()) return lock.status();
  BmStore probe;
  probe.bm_path = bm_path;
  // The server would convert an old HTML file at its next request; the
  // change starts from what that request would load.
  if (bm_convert_old(probe, lock, fs) != CONVERT_OK)
    return step_refused("[convert]", "The old bookmarks file could not be converted");
  for (int round = 0; round < kRounds; ++round) {
    BmStore store;
    FileSeen loaded;
    if (StepStatus s = load_seen(fs, bm_path, store, loaded); !s.ok()) return s;
    if (loaded.exists && !same_file(store.last_file, loaded.id)) continue;
    if (!change(store)) return {};
    switch (bm_save(store, lock, loaded, fs)) {
      case SAVE_OK:
        saved = true;
        return {};
      case SAVE_FAILED:
        return step_refused("[save]", "The bookmarks file could not be saved");
      case SAVE_STALE:
        break;
    }
  }
  return step_refused("[save]", "The bookmarks file kept changing; nothing was saved");
}
