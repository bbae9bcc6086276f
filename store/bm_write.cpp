/*
 * Writes the store as text, either into a given writer or as a whole file put in place by rename.
 * write_store_file picks the temporary name, hands the work to write_via_temp and removes the
 * leftover if that fails before the rename. The order matters: data is synced and closed before
 * the rename, and the directory is synced after it.
 */
#include "store/bm_write.h"

#include <cerrno>
#include <sys/stat.h>

#include "platform/unique_fd.h"
#include "store/file_steps.h"

void write_store(const BmStore& store, FileWriter& out) {
  for (const BmSection& s : store.sections()) {
    out.put(":s");
    out.put_int(s.key);
    out.put(": ");
    out.put(s.title);
    out.put('\n');
  }
  // Groups are looked up by the section's position in sections(), not by its key.
  const SectionGroups groups(store);
  for (size_t i = 0; i < store.sections().size(); ++i) {
    const auto urls = groups.urls_of(i);
    for (size_t j = 0; j < urls.size(); ++j) {
      // A section's URLs lie anywhere in memory: fetch the records and
      // their texts ahead of the formatting.
      if (j + 16 < urls.size()) __builtin_prefetch(urls[j + 16]);
      if (j + 8 < urls.size()) __builtin_prefetch(urls[j + 8]->url().data());
      const BmUrl* u = urls[j];
      out.put('s');
      out.put_int(u->section);
      out.put(' ');
      out.put(u->url());
      out.put(' ');
      out.put(u->title());
      out.put('\n');
    }
  }
}

namespace {
// `renamed` tells the caller whether the temporary name is still there.
StepStatus write_via_temp(BmStore& store, const std::string& path, const std::string& temp, FileOps& fs,
                          bool& renamed) {
  struct stat old {};
  const bool have_old = fs.stat(path.c_str(), &old) == 0;
  // ENOENT only means there is no file yet; after any other error the old mode is unknown, so
  // nothing is written.
  if (!have_old && errno != ENOENT) return step_failed("[stat]");
  UniqueFd file, dir;
  if (StepStatus s = create_new(fs, temp, file); !s.ok()) return s;
  // The file keeps the permission bits it had.
  if (have_old && fs.fchmod(file.get(), old.st_mode & 07777) != 0) return step_failed("[fchmod]");
  // Opened before the rename, so that failing to open the directory still leaves the old file in
  // place.
  if (StepStatus s = open_dir(fs, dir_of(path), dir); !s.ok()) return s;
  store.store_renumber();
  FileWriter out(fs, file.get());
  write_store(store, out);
  if (StepStatus s = flush_and_sync(fs, file, out); !s.ok()) return s;
  if (file.close() != 0) return step_failed("[close]");
  if (fs.rename(temp.c_str(), path.c_str()) != 0) return step_failed("[rename]");
  // Set before the directory sync: if that fails, the temporary name is already gone and the
  // caller must not unlink it.
  renamed = true;
  return sync_fd(fs, dir);
}
}  // namespace

StepStatus write_store_file(BmStore& store, const std::string& path, FileOps& fs) {
  const std::string temp = path + ".tmp";
  bool renamed = false;
  const StepStatus s = write_via_temp(store, path, temp, fs, renamed);
  if (!s.ok() && !renamed) fs.unlink(temp.c_str());
  return s;
}
