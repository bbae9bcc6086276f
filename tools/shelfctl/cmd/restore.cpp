#include "platform/step_status.h"
#include "store/bm_file.h"
#include "store/daily_backups.h"
#include "tools/shelfctl/cmd/restore.h"
#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/read_store.h"

namespace {
constexpr std::string_view kBak = "bak";
}  // namespace

int restore_backup(const std::string& bm_path, const std::string& which, CommandIo& io, FileOps& fs) {
  const std::string from = which == kBak ? bm_path + ".bak" : daily_backup_path(bm_path, which);
  if (from.empty()) {
    return usage_error(io, "restore", "restore takes a date YYYY-MM-DD or bak");
  }
  // Under the writers' lock from the look at the backup to the save: the
  // restore is one change like any other.
  const WriterLock lock(fs, bm_path);
  if (!lock.held()) return command_failed(io, "cannot save " + bm_path, lock.status());
  FileSeen there;
  if (!look_at(fs, from, there).ok() || !there.exists) return command_failed(io, "there is no backup " + from);
  BmStore store;
  store.bm_path = from;
  if (bm_load(store, fs) != LOAD_OK) return command_failed(io, "cannot read " + from);
  if (!holds_every_line(store, fs, io))
    return command_failed(io, from + " has lines that cannot be read; nothing was restored");
  // Saved as any change is, except that the file it replaces becomes
  // bm.txt.bak whatever its size, so "restore bak" always undoes it.
  store.bm_path = bm_path;
  if (bm_save_keeping_backup(store, lock, fs) != SAVE_OK) return command_failed(io, "cannot save " + bm_path);
  io.out += "restored " + from + " (sections: " + std::to_string(store.section_count()) +
            ", URLs: " + std::to_string(store.url_count()) + ")\n";
  return kExitOk;
}

namespace {
int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  if (args.words.size() != 1) return usage_error(io, "restore", "restore takes a date YYYY-MM-DD or bak");
  return restore_backup(env.bm_path(), args.words[0], io, env.fs);
}
}  // namespace

extern const Command kRestoreCommand{
    "restore",
    "  restore DATE|bak  put back the backup of DATE (YYYY-MM-DD) or bm.txt.bak",
    "usage: shelfctl restore DATE|bak\n"
    "\n"
    "Puts back the daily backup of DATE (YYYY-MM-DD) or bm.txt.bak. The file\n"
    "it replaces becomes bm.txt.bak, so \"restore bak\" undoes it. A running\n"
    "server shows the restored bookmarks at its next request.\n"
    "\n"
    "example:\n"
    "  shelfctl restore 2026-12-30\n",
    {},
    run,
};
