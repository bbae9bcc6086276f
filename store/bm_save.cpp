#include <cerrno>
#include <sys/stat.h>

#include "platform/report.h"
#include "store/bm_file.h"
#include "store/file_steps.h"
#include "store/file_writer.h"

namespace {
constexpr off_t kBackupAbove = 256;

void write_store(const BmStore& store, FileWriter& out) {
  for (const BmSection& s : store.sections()) {
    out.put(":s");
    out.put_int(s.key);
    out.put(": ");
    out.put(s.title);
    out.put('\n');
  }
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

// The file may be replaced only when nothing on disk would be lost: the last
// load read it whole, and an old HTML file is not still waiting to become it.
bool may_replace(const BmStore& store, FileOps& fs, bool have_file) {
  if (store.unread_error != 0) {
    errno = store.unread_error;
    report_error("[load]");
    return false;
  }
  if (have_file) return true;
  struct stat st {};
  if (fs.stat(old_bookmarks_path(store.bm_path).c_str(), &st) == 0) {
    errno = ENOENT;
    report_error("[convert]");
    return false;
  }
  if (errno != ENOENT && errno != ENOTDIR) {
    report_error("[stat]");
    return false;
  }
  return true;
}
}  // namespace

// The new generation is written whole to a temporary file and synced before
// any name changes. With a backup, the old file is first linked to a
// temporary backup name, so that bm_path never goes missing; the backup
// takes its final name only after bm_path holds the new generation, and if
// that fails bm_path goes back to the old one.
int bm_save(BmStore& store, FileOps& fs) {
  const std::string& path = store.bm_path;
  struct stat old {};
  const bool have_file = fs.stat(path.c_str(), &old) == 0;
  if (!have_file && errno != ENOENT && errno != ENOTDIR) {
    report_error("[stat]");
    return 1;
  }
  if (!may_replace(store, fs, have_file)) return 1;

  const std::string temp = path + ".tmp";
  const int fd = open_temp(fs, temp);
  if (fd < 0) return 1;
  const int dir_fd = open_dir(fs, dir_of(path));
  if (dir_fd < 0) {
    fs.close(fd);
    fs.unlink(temp.c_str());
    return 1;
  }
  auto fail = [&](const char* step) {
    if (step) report_error(step);
    fs.close(dir_fd);
    fs.unlink(temp.c_str());
    return 1;
  };
  // The new generation is a new file; rewritten in place, the old one would
  // have kept its permission bits, and so does this one.
  if (have_file && fs.fchmod(fd, old.st_mode & 07777) != 0) {
    report_error("[fchmod]");
    fs.close(fd);
    return fail(nullptr);
  }

  store.store_renumber();
  FileWriter out(fs, fd);
  write_store(store, out);
  struct stat written {};
  if (!finish_temp(fs, fd, out, &written)) return fail(nullptr);

  const bool backup = have_file && old.st_size > kBackupAbove;
  const std::string backup_temp = path + ".bak.tmp";
  if (backup) {
    fs.unlink(backup_temp.c_str());
    if (fs.link(path.c_str(), backup_temp.c_str()) != 0) return fail("[link]");
  }
  if (fs.rename(temp.c_str(), path.c_str()) != 0) {
    report_error("[rename]");
    if (backup) fs.unlink(backup_temp.c_str());
    return fail(nullptr);
  }
  if (backup && fs.rename(backup_temp.c_str(), (path + ".bak").c_str()) != 0) {
    report_error("[rename]");
    if (fs.rename(backup_temp.c_str(), path.c_str()) != 0) store.last_mtime = written.st_mtim;
    fs.close(dir_fd);
    return 1;
  }
  store.last_mtime = written.st_mtim;
  return sync_dir(fs, dir_fd) ? 0 : 1;
}
