#pragma once
// One backup a day, beside the one-generation bm.txt.bak: at the first save
// of each local day the generation being replaced is kept as
// backups/bm-YYYY-MM-DD.txt next to the bookmarks file, and the newest
// kDailyBackupsKept are kept. The day comes from FileOps::now(), so a test
// can set the date.
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/step_status.h"

inline constexpr size_t kDailyBackupsKept = 15;

// The directory that holds the daily backups of `bm_path`.
std::string backups_dir(const std::string& bm_path);
// "YYYY-MM-DD", the local day at `t`.
std::string local_date(time_t t);
// The daily backup of `date` ("YYYY-MM-DD"); empty when `date` is no date
// of that form.
std::string daily_backup_path(const std::string& bm_path, const std::string& date);
// The dates of the daily backups there are, oldest first; none when the
// directory is missing.
StepStatus daily_backup_dates(FileOps& fs, const std::string& bm_path, std::vector<std::string>& dates);

// What keep_daily_backup did, for the save to finish or take back.
struct DailyBackup {
  std::string made;                  // the backup made by this save, or ""
  bool linked = false;               // made as a second name of the old file
  std::vector<std::string> outdated;  // backups to remove once the save is done
};

// Called by the save, under the writers' lock, before the generation at
// `old` (the file bm_path names, links followed; status `st`) is replaced:
// keeps it as today's backup unless today has one, and names the oldest
// beyond kDailyBackupsKept. A hard link where one can be made, else a
// synced copy with the same mode. The directory is made 0700 and must be
// the user's alone.
StepStatus keep_daily_backup(FileOps& fs, const std::string& bm_path, const std::string& old,
                             const struct stat& st, DailyBackup& done);
