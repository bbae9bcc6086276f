#include <sys/stat.h>

#include "store/bm_file.h"

namespace {
bool later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}
}  // namespace

int bm_refresh(BmStore& store, FileOps& fs) {
  struct stat st {};
  timespec mtime{};
  if (fs.stat(store.bm_path.c_str(), &st) == 0) {
    mtime = st.st_mtim;
  } else {
    bm_convert_old(store, fs);
    if (fs.stat(store.bm_path.c_str(), &st) == 0) mtime = st.st_mtim;
  }
  const timespec& last = store.last_mtime;
  const bool loaded = last.tv_sec != 0 || last.tv_nsec != 0;
  if (loaded && store.unread_error == 0 && !store.empty_of_urls() && store.section_count() > 0 &&
      !later(mtime, last))
    return 0;
  bm_load(store, fs);
  return 1;
}
