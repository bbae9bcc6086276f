/*
 * Lists the backups of a bookmarks file with their counts, and puts a chosen one back in its
 * place. Both commands read a backup by pointing a BmStore's path at it and calling bm_load, so a
 * backup is parsed just like a bookmarks file. Output and messages gather in the CommandIo, and
 * the return value is the exit code.
 */
#include <nlohmann/json.hpp>

#include "platform/step_status.h"
#include "store/bm_file.h"
#include "store/daily_backups.h"
#include "tools/shelfctl/file_commands.h"

namespace {
constexpr std::string_view kBak = "bak";

struct Backup {
  std::string name;  // a date, or "bak"
  std::string path;
};

// Returns the exit code so that a caller can report and leave in one statement.
int failed(CommandIo& io, const std::string& why) {
  io.err += "shelfctl: " + why + "\n";
  return kExitFailed;
}

// Every backup there is: the daily ones oldest first, then bm.txt.bak.
std::optional<std::vector<Backup>> backups_of(const std::string& bm_path, FileOps& fs, CommandIo& io) {
  std::vector<std::string> dates;
  if (const StepStatus s = daily_backup_dates(fs, bm_path, dates); !s.ok()) {
    report_step(s);
    failed(io, "cannot read " + backups_dir(bm_path));
    return std::nullopt;
  }
  std::vector<Backup> all;
  for (const std::string& d : dates) all.push_back({d, daily_backup_path(bm_path, d)});
  FileSeen bak;
  // A .bak that is absent or cannot be looked at is left out silently, while a failure to read the
  // daily dates ends the whole listing.
  if (look_at(fs, bm_path + ".bak", bak).ok() && bak.exists) all.push_back({std::string(kBak), bm_path + ".bak"});
  return all;
}
}  // namespace

int list_backups(const std::string& bm_path, bool json, CommandIo& io, FileOps& fs) {
  const auto all = backups_of(bm_path, fs, io);
  if (!all) return kExitFailed;
  // Collected here and handed to io.out only at the end, so one unreadable backup means no partial
  // list.
  std::string out = json ? "[\n" : "";
  bool first = true;
  for (const Backup& b : *all) {
    BmStore store;
    store.bm_path = b.path;
    if (bm_load(store, fs) != LOAD_OK) return failed(io, "cannot read " + b.path);
    const size_t sections = store.section_count(), urls = store.url_count();
    const auto bytes = static_cast<long long>(store.last_file.size);
    if (json) {
      const nlohmann::json item = {{"date", b.name}, {"sections", sections}, {"urls", urls}, {"bytes", bytes}};
      out += (first ? "  " : ",\n  ") + item.dump();
    } else {
      out += b.name + "\t" + std::to_string(sections) + "\t" + std::to_string(urls) + "\t" + std::to_string(bytes) +
             "\n";
    }
    first = false;
  }
  // Two items give "[\n  {...},\n  {...}\n]\n"; with none, the opening newline already serves and
  // the result is "[\n]\n".
  if (json) out += first ? "]\n" : "\n]\n";
  io.out += out;
  return kExitOk;
}

int restore_backup(const std::string& bm_path, const std::string& which, CommandIo& io, FileOps& fs) {
  const std::string from = which == kBak ? bm_path + ".bak" : daily_backup_path(bm_path, which);
  // An empty path marks a `which` that is no usable date, and it is turned away before the lock is
  // taken.
  if (from.empty()) {
    io.err += "shelfctl: restore takes a date YYYY-MM-DD or bak\n(see shelfctl --help)\n";
    return kExitUsage;
  }
  // Under the writers' lock from the look at the backup to the save: the
  // restore is one change like any other.
  const WriterLock lock(fs, bm_path);
  if (!lock.held()) {
    report_step(lock.status());
    return failed(io, "cannot save " + bm_path);
  }
  FileSeen there;
  if (!look_at(fs, from, there).ok() || !there.exists) return failed(io, "there is no backup " + from);
  BmStore store;
  // Set to the backup for the load and to the live file for the save. With "bak" the save replaces
  // the very file read here, so the load must come first.
  store.bm_path = from;
  if (bm_load(store, fs) != LOAD_OK) return failed(io, "cannot read " + from);
  if (store.unread_lines) return failed(io, from + " has lines that cannot be read; nothing was restored");
  // Saved as any change is, so the file it replaces becomes bm.txt.bak and
  // the restore can be undone with "restore bak".
  store.bm_path = bm_path;
  if (bm_save(store, lock, fs) != SAVE_OK) return failed(io, "cannot save " + bm_path);
  io.out += "restored " + from + " (sections: " + std::to_string(store.section_count()) +
            ", URLs: " + std::to_string(store.url_count()) + ")\n";
  return kExitOk;
}
