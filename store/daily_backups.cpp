/*
 * Keeps the old generation of the bookmarks file under a dated name, at most once per local day.
 * When today's name is free, keep_daily_backup reads the dates already there, then links the old
 * file or copies it where no link can be made. It removes no old backup itself: DailyBackup
 * carries the new name and the outdated ones back, so the caller can undo the one or delete the
 * others after its save succeeds.
 */
#include "store/daily_backups.h"

#include <cerrno>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "store/file_steps.h"
#include "store/replace_durably.h"

namespace {
constexpr std::string_view kPrefix = "bm-";
constexpr std::string_view kSuffix = ".txt";

bool is_date(std::string_view d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (d[i] < '0' || d[i] > '9') return false;
  return true;
}

// The date a backup's name carries, or "" for any other name.
std::string date_of(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return "";
  // The prefix and suffix cannot overlap, so a name that has both is long enough for this
  // subtraction not to wrap.
  const std::string_view d = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  return is_date(d) ? std::string(d) : "";
}

}  // namespace

std::string backups_dir(const std::string& bm_path) { return dir_of(bm_path) + "/backups"; }

std::string local_date(time_t t) {
  tm day {};
  localtime_r(&t, &day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  return text;
}

std::string daily_backup_path(const std::string& bm_path, const std::string& date) {
  if (!is_date(date)) return "";
  return backups_dir(bm_path) + "/" + std::string(kPrefix) + date + std::string(kSuffix);
}

StepStatus daily_backup_dates(FileOps& fs, const std::string& bm_path, std::vector<std::string>& dates) {
  dates.clear();
  std::vector<std::string> names;
  if (fs.list_dir(backups_dir(bm_path).c_str(), names) != 0)
    return errno == ENOENT ? StepStatus{} : step_failed("[opendir]");
  for (const std::string& name : names)
    if (std::string d = date_of(name); !d.empty()) dates.push_back(std::move(d));
  // Zero-padded year, month and day sort as text in date order, so the oldest come first.
  std::sort(dates.begin(), dates.end());
  return {};
}

StepStatus keep_daily_backup(FileOps& fs, const std::string& bm_path, const std::string& old,
                             const struct stat& st, DailyBackup& done) {
  const std::string path = daily_backup_path(bm_path, local_date(fs.now()));
  struct stat seen {};
  // Whatever already has today's name, even a dangling link, ends the work here with `done`
  // untouched, so later saves that day outdate nothing.
  if (fs.lstat(path.c_str(), &seen) == 0) return {};
  if (errno != ENOENT) return step_failed("[lstat]");
  if (StepStatus s = check_own_dir(fs, backups_dir(bm_path), true, "[backups]"); !s.ok()) return s;
  std::vector<std::string> dates;
  if (StepStatus s = daily_backup_dates(fs, bm_path, dates); !s.ok()) return s;
  if (fs.link(old.c_str(), path.c_str()) == 0) {
    done.linked = true;
  } else {
    if (!link_impossible(errno)) return step_failed("[link]");
    // Replaced as any file is, so that a copy cut short never passes for
    // the day's backup.
    const TargetRules rules{.new_mode = static_cast<mode_t>(st.st_mode & 0777)};
    const auto copy = [&](FileWriter& out) { return append_file(fs, old, out); };
    if (StepStatus s = replace_durably(fs, path, copy, rules); !s.ok()) return s;
  }
  done.made = path;
  // Today's is not among the dates read: it is the newest.
  for (size_t i = 0; i + kDailyBackupsKept < dates.size() + 1; ++i)
    done.outdated.push_back(daily_backup_path(bm_path, dates[i]));
  return {};
}
