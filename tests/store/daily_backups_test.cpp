// One backup a day: the first save of each local day keeps the generation
// it replaces under backups/, fifteen are kept, and the day comes from the
// file layer's clock.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "store/bm_file.h"
#include "store/daily_backups.h"
#include "tests/support/fixed_date.h"
#include "tests/support/store_fixture.h"

namespace {
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Days counted from 1 March 2026 (day 0), where links may fail as across
// file systems.
class OnDay : public FixedDate {
 public:
  void set_day(int day) { set(2026, 3, 1 + day); }
  bool links_fail = false;
  int link(const char* from, const char* to) override {
    if (!links_fail) return FixedDate::link(from, to);
    errno = EXDEV;
    return -1;
  }
};

std::string date_of_day(int day) {
  OnDay d;
  d.set_day(day);
  return local_date(d.now());
}

class DailyBackups : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(morvu().c_str(), 0700), 0);
    store.bm_path = morvu() + "/bm.txt";
    write_file(store.bm_path, generation(0));
    ASSERT_EQ(chmod(store.bm_path.c_str(), 0640), 0);
    ASSERT_EQ(bm_load(store), LOAD_OK);
  }
  std::string morvu() const { return home.file(".morvu"); }
  std::string backup(int day) const { return daily_backup_path(store.bm_path, date_of_day(day)); }
  // The file after `n` saves, each adding one URL.
  static std::string generation(int n) {
    std::string text = ":s0: Day\n";
    for (int i = 0; i <= n; ++i) text += "s0 http://save.example/" + std::to_string(i) + " Save\n";
    return text;
  }
  SaveResult save_on(int day, int n) {
    clock.set_day(day);
    store.url_add(0, "http://save.example/" + std::to_string(n), "Save");
    return bm_save(store, clock);
  }

  TempDir home;
  BmStore store;
  OnDay clock;
};

TEST(LocalDate, IsTheLocalCalendarDay) {
  EXPECT_EQ(date_of_day(0), "2026-03-01");
  EXPECT_EQ(date_of_day(31), "2026-04-01");
  EXPECT_EQ(daily_backup_path("/h/.morvu/bm.txt", "2026-03-01"), "/h/.morvu/backups/bm-2026-03-01.txt");
  for (const char* not_a_date : {"", "bak", "2026-3-01", "2026-03-01x", "../../etc/x", "2026/03/01"})
    EXPECT_EQ(daily_backup_path("/h/.morvu/bm.txt", not_a_date), "") << not_a_date;
}

// Saves on five days, two on each, with days between without any: each
// day's backup is the file as that day's first save found it.
TEST_F(DailyBackups, FirstSaveOfEachDayKeepsTheGenerationItReplaces) {
  const int days[] = {0, 1, 3, 4, 9};
  int n = 0;
  std::vector<std::string> before_day;
  for (const int day : days) {
    before_day.push_back(generation(n));
    ASSERT_EQ(save_on(day, ++n), SAVE_OK);
    ASSERT_EQ(save_on(day, ++n), SAVE_OK);
  }
  std::vector<std::string> dates;
  ASSERT_TRUE(daily_backup_dates(posix_file_ops(), store.bm_path, dates).ok());
  std::vector<std::string> expected;
  for (const int day : days) expected.push_back(date_of_day(day));
  EXPECT_EQ(dates, expected);
  for (size_t i = 0; i < std::size(days); ++i) {
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(read_file(backup(days[i])), before_day[i]);
    struct stat st {};
    ASSERT_EQ(::stat(backup(days[i]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  struct stat dir {};
  ASSERT_EQ(::stat(backups_dir(store.bm_path).c_str(), &dir), 0);
  EXPECT_EQ(dir.st_mode & 07777, 0700u);
  EXPECT_EQ(read_file(store.bm_path), generation(n));
}

TEST_F(DailyBackups, TheSixteenthDayRemovesTheOldest) {
  for (int day = 0; day < 16; ++day) ASSERT_EQ(save_on(day, day + 1), SAVE_OK);
  std::vector<std::string> dates;
  ASSERT_TRUE(daily_backup_dates(posix_file_ops(), store.bm_path, dates).ok());
  ASSERT_EQ(dates.size(), kDailyBackupsKept);
  EXPECT_EQ(dates.front(), date_of_day(1));
  EXPECT_EQ(dates.back(), date_of_day(15));
  EXPECT_FALSE(exists(backup(0)));
  EXPECT_EQ(read_file(backup(1)), generation(1));
}

TEST_F(DailyBackups, ACopyWhereNoLinkCanBeMade) {
  clock.links_fail = true;
  ASSERT_EQ(save_on(0, 1), SAVE_OK);
  EXPECT_EQ(read_file(backup(0)), generation(0));
  struct stat st {};
  ASSERT_EQ(::stat(backup(0).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_FALSE(exists(backup(0) + ".tmp"));
}

// A save that did not replace the file made no day's backup: the day's
// first save that works keeps the generation it replaces.
TEST_F(DailyBackups, AFailedSaveLeavesNone) {
  std::vector<std::string> counted;
  {
    TempDir other;
    BmStore probe;
    probe.bm_path = other.file("bm.txt");
    write_file(probe.bm_path, generation(0));
    ASSERT_EQ(bm_load(probe), LOAD_OK);
    probe.url_add(0, "http://save.example/1", "Save");
    FaultyFileOps counting;
    ASSERT_EQ(bm_save(probe, counting), SAVE_OK);
    counted = counting.counted();
  }
  int into_place = 0;
  for (size_t k = 0; k < counted.size(); ++k)
    if (counted[k].starts_with("rename ") && counted[k].ends_with("/bm.txt")) into_place = static_cast<int>(k) + 1;
  ASSERT_GT(into_place, 0);
  store.url_add(0, "http://save.example/1", "Save");
  FaultyFileOps fails(into_place);
  CaptureStderr();
  EXPECT_EQ(bm_save(store, fails), SAVE_FAILED);
  EXPECT_EQ(GetCapturedStderr(), "[rename]: Input/output error\n");
  const std::string today = daily_backup_path(store.bm_path, local_date(time(nullptr)));
  EXPECT_FALSE(exists(today));
  EXPECT_EQ(read_file(store.bm_path), generation(0));
  ASSERT_EQ(bm_save(store), SAVE_OK);
  EXPECT_EQ(read_file(today), generation(0));
}

// The backups are as private as the file: a directory others may write is
// refused like ~/.morvu, and named, and the file is not replaced.
TEST_F(DailyBackups, ADirectoryOthersCanWriteIsRefused) {
  ASSERT_EQ(::mkdir(backups_dir(store.bm_path).c_str(), 0777), 0);
  ASSERT_EQ(chmod(backups_dir(store.bm_path).c_str(), 0777), 0);
  CaptureStderr();
  EXPECT_EQ(save_on(0, 1), SAVE_FAILED);
  EXPECT_EQ(GetCapturedStderr(), "[backups]: Permission denied\n");
  EXPECT_EQ(read_file(store.bm_path), generation(0));
  EXPECT_FALSE(exists(backup(0)));
}
}  // namespace
