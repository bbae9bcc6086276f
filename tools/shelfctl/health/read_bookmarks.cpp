/*
 * Loads the bookmarks file into a store, and leaves out the load when there is no file.
 */
#include "tools/shelfctl/health/read_bookmarks.h"

#include "store/bm_file.h"

StepStatus read_bookmarks(FileOps& fs, const std::string& bm_path, BmStore& store) {
  store.bm_path = bm_path;
  FileSeen seen;
  if (StepStatus s = look_at(fs, bm_path, seen); !s.ok()) return s;
  if (seen.exists && bm_load(store, fs) != LOAD_OK) return store.load_failure;
  return {};
}
