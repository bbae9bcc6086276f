#include <sys/stat.h>

#include "store/bm_file.h"
#include "store/file_steps.h"

namespace {
bool later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// A backup put back with mv has an older mtime, and a file rewritten within
// one clock tick the same one; either is another inode or another ctime.
bool changed(const struct stat& st, const BmStore& store) {
  const FileIdentity now = identity_of(st);
  const FileIdentity& last = store.last_file;
  return later(st.st_mtim, store.last_mtime) || now.dev != last.dev || now.ino != last.ino ||
         now.size != last.size || now.ctime.tv_sec != last.ctime.tv_sec ||
         now.ctime.tv_nsec != last.ctime.tv_nsec;
}
}  // namespace

// A file that cannot be seen counts as unchanged: the store in memory goes
// on being used, and the next save writes the file anew.
RefreshResult bm_refresh(BmStore& store, FileOps& fs) {
  struct stat st {};
  bool seen = fs.stat(store.bm_path.c_str(), &st) == 0;
  if (!seen) {
    bm_convert_old(store, fs);
    seen = fs.stat(store.bm_path.c_str(), &st) == 0;
  }
  const timespec& last = store.last_mtime;
  const bool loaded = last.tv_sec != 0 || last.tv_nsec != 0;
  if (loaded && store.load_failure.ok() && !store.empty_of_urls() && store.section_count() > 0 &&
      !(seen && changed(st, store)))
    return REFRESH_KEPT;
  bm_load(store, fs);
  return REFRESH_RELOADED;
}
