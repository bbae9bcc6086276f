#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/step_status.h"
#include "platform/unique_fd.h"
#include "store/bm_file.h"
#include "store/bm_write.h"
#include "store/daily_backups.h"
#include "store/file_steps.h"
#include "store/file_writer.h"
#include "store/replace_durably.h"

namespace {
constexpr off_t kBackupAbove = 256;

// One save, step by step. Each step returns its status; the first failure
// ends the chain, undo() takes back what the steps before it did, and the
// failure is reported once.
//
// The new generation is written whole to a new temporary file and synced
// before any name changes. With a backup, the old file first gets a second
// name (a hard link, or a copy where none can be made), so that the file
// never goes missing; a linked backup takes its final name only after the
// file holds the new generation, and if that fails the old one is put back.
class SaveRun {
 public:
  SaveRun(BmStore& store, const WriterLock& lock, const FileSeen* only_over, bool always_backup, FileOps& fs)
      : store_(store),
        lock_(lock),
        only_over_(only_over),
        always_backup_(always_backup),
        fs_(fs),
        replace_(fs, {}) {}
  StepStatus run();
  void undo();
  // The file was no longer the one the caller read; nothing failed.
  bool stale() const { return stale_; }

 private:
  StepStatus may_replace();
  bool still_the_one_read();
  StepStatus make_backup_temp();
  StepStatus record_file();
  void keep_own_ctime();

  BmStore& store_;
  const WriterLock& lock_;
  const FileSeen* only_over_;  // null: whatever file is there
  bool always_backup_;         // a file of any size becomes the backup
  FileOps& fs_;
  DurableReplace replace_;   // of the file bm_path names, links followed
  struct stat old_ {};       // its status before the save
  bool have_file_ = false;
  bool stale_ = false;
  std::string backup_temp_;  // set while the old generation has a temporary second name
  bool put_back_old_ = false;  // the new generation is in place, the backup is not
  bool replaced_ = false;      // the new generation is in place
  bool linked_old_ = false;    // the old file got a second name, changing its ctime
  DailyBackup daily_;
  UniqueFd backup_dir_, backup_file_;
};

// The file may be replaced only when nothing on disk would be lost: the last
// load read it whole, and an old HTML file is not still waiting to become it.
StepStatus SaveRun::may_replace() {
  const StepStatus& failed = store_.load_failure;
  if (!failed.ok()) return {"[load]", failed.error, failed.text};
  if (have_file_) {
    if (!store_.unread_lines) return {};
    const LostLine& first = store_.first_unread;
    // The report names the line at fault, or the file.
    if (first.fault == LineFault::no_section)
      return step_refused_file(
          "[save]", "this URL line's number names no section line; the file is not saved over until it is mended",
          store_.bm_path + ":" + std::to_string(first.number) + ":");
    return step_refused_file("[save]", "has lines that cannot be read; it is not saved over until they are mended",
                             store_.bm_path);
  }
  struct stat st {};
  if (fs_.stat(old_bookmarks_path(store_.bm_path).c_str(), &st) == 0)
    return step_refused("[convert]", "The old bookmarks file is not converted yet");
  if (errno != ENOENT && errno != ENOTDIR) return step_failed("[stat]");
  return {};
}

// Looked at once more after the new generation is written, before any name
// changes: a hand edit made meanwhile is not overwritten.
bool SaveRun::still_the_one_read() {
  if (only_over_ == nullptr) return true;
  FileSeen now;
  if (!look_at(fs_, replace_.target(), now).ok() || !same_file(now, *only_over_)) stale_ = true;
  return !stale_;
}

StepStatus SaveRun::make_backup_temp() {
  const std::string name = store_.bm_path + ".bak.tmp";
  fs_.unlink(name.c_str());
  if (fs_.link(replace_.target().c_str(), name.c_str()) == 0) {
    backup_temp_ = name;
    linked_old_ = true;
    return {};
  }
  if (!link_impossible(errno)) return step_failed("[link]");
  StepStatus s = copy_file(fs_, replace_.target(), name, old_.st_mode & 0777, backup_file_);
  if (backup_file_.valid()) backup_temp_ = name;
  return s;
}

// The status of the file just put in place, so that the next refresh does
// not take the server's own save for a change.
StepStatus SaveRun::record_file() {
  struct stat st {};
  if (fs_.fstat(replace_.file().get(), &st) != 0) return step_failed("[fstat]");
  store_.record_file(st);
  return {};
}

// Giving the old file a second name and taking it away again changes its
// ctime; the file, if it is still the one last read or written, has not
// changed for the user, and the store in memory, which the failed save
// could not write, must not be replaced by a reload of it.
void SaveRun::keep_own_ctime() {
  struct stat st {};
  if (fs_.stat(replace_.target().c_str(), &st) != 0) return;
  FileIdentity now = identity_of(st);
  FileIdentity& last = store_.last_file;
  now.ctime = last.ctime;
  if (same_file(now, last)) last.ctime = st.st_ctim;
}

StepStatus SaveRun::run() {
  if (!lock_.held()) return lock_.status();
  const std::string& path = store_.bm_path;
  const std::string dir = dir_of(path);
  if (StepStatus s = replace_.look(path); !s.ok()) return s;
  have_file_ = replace_.exists();
  old_ = replace_.old();
  if (only_over_ != nullptr && !same_file(FileSeen{have_file_, identity_of(old_)}, *only_over_)) {
    stale_ = true;
    return {};
  }
  StepStatus s = may_replace();
  if (!s.ok()) return s;
  if (s = replace_.check(); !s.ok()) return s;

  if (s = replace_.open_file(); !s.ok()) return s;
  if (s = replace_.open_dir(); !s.ok()) return s;
  const std::string& target = replace_.target();
  if (dir_of(target) != dir && (s = open_dir(fs_, dir, backup_dir_), !s.ok())) return s;

  store_.store_renumber();
  FileWriter out(fs_, replace_.file().get());
  write_store(store_, out);
  if (s = replace_.flush(out); !s.ok()) return s;
  if (!still_the_one_read()) return {};

  if (have_file_) {
    s = keep_daily_backup(fs_, path, target, old_, daily_);
    linked_old_ = daily_.linked;
    if (!s.ok()) return s;
  }
  const bool backup = have_file_ && (always_backup_ || old_.st_size > kBackupAbove);
  if (backup && (s = make_backup_temp(), !s.ok())) return s;
  // A copy could not be renamed back over a file on another file system:
  // it becomes the backup first, so that the old generation never lies
  // under a temporary name alone.
  if (backup_file_.valid()) {
    if (fs_.rename(backup_temp_.c_str(), (path + ".bak").c_str()) != 0) return step_failed("[rename]");
    backup_temp_.clear();
  }
  if (s = replace_.put_in_place(); !s.ok()) return s;
  replaced_ = true;
  if (!backup_temp_.empty()) {
    put_back_old_ = true;
    if (fs_.rename(backup_temp_.c_str(), (path + ".bak").c_str()) != 0) return step_failed("[rename]");
    put_back_old_ = false;
    backup_temp_.clear();
  }
  if (s = record_file(); !s.ok()) return s;
  if (s = replace_.close_file(); !s.ok()) return s;
  if (s = replace_.sync_dir(); !s.ok()) return s;
  if (backup_dir_.valid() && (s = sync_fd(fs_, backup_dir_), !s.ok())) return s;
  // One left over by a failed removal goes at the next day's first save.
  for (const std::string& outdated : daily_.outdated) fs_.unlink(outdated.c_str());
  return {};
}

void SaveRun::undo() {
  if (put_back_old_) {
    if (fs_.rename(backup_temp_.c_str(), replace_.target().c_str()) == 0) {
      backup_temp_.clear();
      replaced_ = false;
    } else {
      record_file();  // the new generation stays: it is the server's own
    }
  }
  if (!backup_temp_.empty()) fs_.unlink(backup_temp_.c_str());
  replace_.discard();
  // While the old generation is still the file, it is no day's backup yet.
  if (!daily_.made.empty() && !replaced_) fs_.unlink(daily_.made.c_str());
  if (linked_old_) keep_own_ctime();
}

SaveResult save_with(BmStore& store, const WriterLock& lock, const FileSeen* only_over, bool always_backup,
                     FileOps& fs) {
  SaveRun save(store, lock, only_over, always_backup, fs);
  const StepStatus s = save.run();
  if (save.stale()) {
    save.undo();
    return SAVE_STALE;
  }
  if (s.ok()) return SAVE_OK;
  save.undo();
  report_step(s);
  return SAVE_FAILED;
}
}  // namespace

SaveResult bm_save(BmStore& store, const WriterLock& lock, FileOps& fs) {
  return save_with(store, lock, nullptr, false, fs);
}

SaveResult bm_save(BmStore& store, const WriterLock& lock, const FileSeen& only_over, FileOps& fs) {
  return save_with(store, lock, &only_over, false, fs);
}

SaveResult bm_save_keeping_backup(BmStore& store, const WriterLock& lock, FileOps& fs) {
  return save_with(store, lock, nullptr, true, fs);
}

StepStatus look_at(FileOps& fs, const std::string& path, FileSeen& seen) {
  struct stat st {};
  seen.exists = fs.stat(path.c_str(), &st) == 0;
  if (!seen.exists) {
    seen.id = {};
    return errno == ENOENT || errno == ENOTDIR ? StepStatus{} : step_failed("[stat]");
  }
  seen.id = identity_of(st);
  return {};
}
