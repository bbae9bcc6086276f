/*
 * Reads the bookmarks file into a store, and changes it in rounds of load, edit and commit. A
 * round that finds the file replaced is thrown away, and the next starts with a new store.
 */
#include "tools/shelfctl/health/store_change.h"

#include "store/bm_file.h"
#include "store/write_transaction.h"

namespace {
constexpr int kRounds = 5;
}  // namespace

StepStatus read_bookmarks(FileOps& fs, const std::string& bm_path, BmStore& store) {
  store.bm_path = bm_path;
  FileSeen seen;
  if (StepStatus s = look_at(fs, bm_path, seen); !s.ok()) return s;
  if (seen.exists && bm_load(store, fs) != LOAD_OK) return store.load_failure;
  return {};
}

StepStatus change_bookmarks(FileOps& fs, const std::string& bm_path, const std::function<bool(BmStore&)>& change,
                            bool& saved) {
  saved = false;
  for (int round = 0; round < kRounds; ++round) {
    FileSeen before;
    if (StepStatus s = look_at(fs, bm_path, before); !s.ok()) return s;
    if (!before.exists) return {};
    BmStore store;
    store.bm_path = bm_path;
    WriteTransaction transaction(fs, store);
    if (!transaction.lock().held()) return transaction.lock().status();
    if (!store.load_failure.ok()) return store.load_failure;
    FileSeen loaded;
    if (StepStatus s = look_at(fs, bm_path, loaded); !s.ok()) return s;
    // `loaded` is what commit() is given to check against, so it must describe the very file the
    // store was read from.
    if (!loaded.exists || !same_file(store.last_file, loaded.id)) continue;
    // May run once in each round, so `change` must work from the store it is given and not count
    // on being called once.
    if (!change(store)) return {};
    switch (transaction.commit(loaded)) {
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
