#include <sys/stat.h>

#include "store/bm_file.h"
#include "store/file_steps.h"

namespace {
// A file that cannot be seen counts as unchanged: the store in memory goes
// on being used, and the next save writes the file anew. A backup put back
// with mv has an older mtime, and a file rewritten within one clock tick the
// same one; either is another file by same_file.
RefreshResult refresh_with(BmStore& store, const WriterLock* held, FileOps& fs) {
  struct stat st {};
  bool seen = fs.stat(store.bm_path.c_str(), &st) == 0;
  if (!seen) {
    held ? bm_convert_old(store, *held, fs) : bm_convert_old(store, fs);
    seen = fs.stat(store.bm_path.c_str(), &st) == 0;
  }
  const timespec& last = store.last_mtime;
  const bool loaded = last.tv_sec != 0 || last.tv_nsec != 0;
  if (loaded && store.load_failure.ok() && !store.empty_of_urls() && store.section_count() > 0 &&
      !(seen && !same_file(identity_of(st), store.last_file)))
    return REFRESH_KEPT;
  bm_load(store, fs);
  return REFRESH_RELOADED;
}
}  // namespace

RefreshResult bm_refresh(BmStore& store, const WriterLock& lock, FileOps& fs) {
  return refresh_with(store, &lock, fs);
}

RefreshResult bm_refresh(BmStore& store, FileOps& fs) { return refresh_with(store, nullptr, fs); }
