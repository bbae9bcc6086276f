// When the store is read again from the file, and what a failed read leaves.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "store/bm_file.h"
#include "tests/support/store_fixture.h"

namespace {
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Sets the file's modification time to `t`, to the nanosecond.
void set_mtime(const std::string& path, timespec t) {
  // The kernel takes the access time first and the modification time second. It also sets the
  // ctime to the present on this call, and no caller can choose that value.
  const timespec times[2] = {t, t};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Carries at most once each way, so `ns` must stay within one second either side of zero. {5,
// 999999999} plus 1 gives {6, 0}, and {5, 0} minus 1 gives {4, 999999999}; utimensat refuses
// nanoseconds outside that range.
timespec plus_ns(timespec t, long ns) {
  t.tv_nsec += ns;
  if (t.tv_nsec >= 1000000000L) {
    t.tv_nsec -= 1000000000L;
    ++t.tv_sec;
  }
  if (t.tv_nsec < 0) {
    t.tv_nsec += 1000000000L;
    --t.tv_sec;
  }
  return t;
}

// Each test starts with a file on disk and a store that has not read it yet, so the first refresh
// is the test's own. `dir` must stay declared before `store`, which is built from it.
class Refresh : public testing::Test {
 protected:
  void SetUp() override {
    write_file(store.bm_path, ":s0: S\ns0 http://a/ A\n");
    set_mtime(store.bm_path, {1700000000, 500});
  }
  TempDir dir;
  BmStore store = store_in(dir);
};

TEST_F(Refresh, ReloadsWhenTheFileIsNewerOrAnotherOne) {
  EXPECT_EQ(bm_refresh(store), REFRESH_RELOADED);
  // One line for section 0, then URL 1 in section 0 with its address and title.
  EXPECT_EQ(describe(store), "0:S\n1>0:http://a/|A\n");
  EXPECT_EQ(bm_refresh(store), REFRESH_KEPT);

  // A hand edit in the same second as the load, one nanosecond later.
  write_file(store.bm_path, ":s0: S\ns0 http://b/ B\n");
  set_mtime(store.bm_path, {1700000000, 501});
  EXPECT_EQ(bm_refresh(store), REFRESH_RELOADED);
  EXPECT_EQ(describe(store), "0:S\n1>0:http://b/|B\n");
  EXPECT_EQ(bm_refresh(store), REFRESH_KEPT);

  // Rewritten with the same time, or given an older one: its ctime tells.
  write_file(store.bm_path, ":s0: S\ns0 http://c/ C\n");
  set_mtime(store.bm_path, {1700000000, 501});
  // The new text is as long as the old one and the mtime is the recorded one, so neither size nor
  // mtime can give the edit away.
  EXPECT_EQ(bm_refresh(store), REFRESH_RELOADED);
  EXPECT_EQ(describe(store), "0:S\n1>0:http://c/|C\n");
  write_file(store.bm_path, ":s0: S\ns0 http://d/ D\n");
  set_mtime(store.bm_path, {1600000000, 999});
  EXPECT_EQ(bm_refresh(store), REFRESH_RELOADED);
  EXPECT_EQ(describe(store), "0:S\n1>0:http://d/|D\n");
  EXPECT_EQ(bm_refresh(store), REFRESH_KEPT);
}

// What stat shows of another file put in the place of the one read: the
// recorded size, mtime and ctime, with another inode or on another device.
class PutInItsPlace : public FileOpsWrapper {
 public:
  PutInItsPlace(std::string path, ino_t ino_shift, dev_t dev_shift)
      : FileOpsWrapper(posix_file_ops()), path_(std::move(path)), ino_shift_(ino_shift), dev_shift_(dev_shift) {}
  int stat(const char* p, struct stat* st) override {
    const int r = FileOpsWrapper::stat(p, st);
    // Other paths keep their true identity, and a failed stat leaves nothing in `st` to shift.
    if (r == 0 && path_ == p) {
      st->st_ino += ino_shift_;
      st->st_dev += dev_shift_;
    }
    return r;
  }

 private:
  std::string path_;
  ino_t ino_shift_;
  dev_t dev_shift_;
};

// The first refresh records the real status; the second sees the shifted one. The case with no
// shift shows that the wrapper alone causes no reload.
TEST_F(Refresh, AnotherInodeOrDeviceWithTheRecordedSizeAndTimesReloads) {
  struct Case {
    const char* what;
    ino_t ino_shift;
    dev_t dev_shift;
    RefreshResult expected;
  };
  const Case cases[] = {
      {"the same file", 0, 0, REFRESH_KEPT},
      {"another inode", 1, 0, REFRESH_RELOADED},
      {"another device", 0, 1, REFRESH_RELOADED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BmStore s = store_in(dir);
    ASSERT_EQ(bm_refresh(s), REFRESH_RELOADED);
    PutInItsPlace other(s.bm_path, c.ino_shift, c.dev_shift);
    EXPECT_EQ(bm_refresh(s, other), c.expected);
  }
}

// An append within the clock tick of the last load: stat shows the times
// recorded then, and only the size tells the file has grown.
class TimesOf : public FileOpsWrapper {
 public:
  TimesOf(std::string path, const FileIdentity& recorded)
      : FileOpsWrapper(posix_file_ops()), path_(std::move(path)), recorded_(recorded) {}
  int stat(const char* p, struct stat* st) override {
    const int r = FileOpsWrapper::stat(p, st);
    if (r == 0 && path_ == p) {
      st->st_mtim = recorded_.mtime;
      st->st_ctim = recorded_.ctime;
    }
    return r;
  }

 private:
  std::string path_;
  FileIdentity recorded_;
};

TEST_F(Refresh, AppendWithTheSameTimesButAnotherSizeReloads) {
  ASSERT_EQ(bm_refresh(store), REFRESH_RELOADED);
  std::ofstream(store.bm_path, std::ios::app) << "s0 http://b/ B\n";
  TimesOf same_tick(store.bm_path, store.last_file);
  EXPECT_EQ(bm_refresh(store, same_tick), REFRESH_RELOADED);
  EXPECT_EQ(describe(store), "0:S\n1>0:http://a/|A\n2>0:http://b/|B\n");
}

TEST_F(Refresh, OwnSaveIsNotAChange) {
  ASSERT_EQ(bm_refresh(store), REFRESH_RELOADED);
  store.url_add(0, "http://new/", "N");
  ASSERT_EQ(bm_save(store), SAVE_OK);
  EXPECT_EQ(bm_refresh(store), REFRESH_KEPT);
  EXPECT_EQ(store.url_count(), 2u);
  // The save took the time of the file it wrote.
  set_mtime(store.bm_path, plus_ns(store.last_mtime, 1));
  EXPECT_EQ(bm_refresh(store), REFRESH_RELOADED);
}

// The file does not change between the two calls of each pair: a store lacking either kind of
// record is not kept, whatever the file's status says.
TEST_F(Refresh, StoreWithoutUrlsOrSectionsIsReloadedEveryTime) {
  write_file(store.bm_path, ":s0: Only a section\n");
  EXPECT_EQ(bm_refresh(store), REFRESH_RELOADED);
  EXPECT_EQ(bm_refresh(store), REFRESH_RELOADED);
  write_file(store.bm_path, "s0 http://a/ no section\n");
  EXPECT_EQ(bm_refresh(store), REFRESH_RELOADED);
  EXPECT_EQ(bm_refresh(store), REFRESH_RELOADED);
}

TEST_F(Refresh, VanishedFileLeavesTheStoreInUse) {
  ASSERT_EQ(bm_refresh(store), REFRESH_RELOADED);
  std::filesystem::remove(store.bm_path);
  EXPECT_EQ(bm_refresh(store), REFRESH_KEPT);
  EXPECT_EQ(describe(store), "0:S\n1>0:http://a/|A\n");
  ASSERT_EQ(bm_save(store), SAVE_OK);
  EXPECT_EQ(read_file(store.bm_path), ":s0: S\ns0 http://a/ A\n");
}

TEST(Load, WithoutAFileTheStoreStaysEmptyAndTheFirstSaveCreatesIt) {
  TempDir dir;
  BmStore store = store_in(dir);
  CaptureStderr();
  // The result tells that a read was tried, not that it worked: both calls find no file, and each
  // reports its own failed open.
  EXPECT_EQ(bm_refresh(store), REFRESH_RELOADED);
  EXPECT_EQ(bm_refresh(store), REFRESH_RELOADED);
  EXPECT_EQ(GetCapturedStderr(),
            "[fopen]: No such file or directory\n[fopen]: No such file or directory\n");
  EXPECT_EQ(store.url_count() + store.section_count(), 0u);
  store.url_add(0, "http://a/", "A");
  ASSERT_EQ(bm_save(store), SAVE_OK);
  // URL 1 went into section 0, which nobody had created; the save still writes a heading for it.
  EXPECT_EQ(read_file(store.bm_path), ":s0: Unclassified\ns0 http://a/ A\n");
}

// A file that cannot be read whole replaces nothing, and is not replaced.
TEST_F(Refresh, FailedReadKeepsTheStoreAndRefusesToSaveOverTheFile) {
  ASSERT_EQ(bm_refresh(store), REFRESH_RELOADED);
  const timespec loaded = store.last_mtime;
  const std::string edited = ":s0: S\ns0 http://a/ A\ns0 http://b/ B\n";
  write_file(store.bm_path, edited);
  set_mtime(store.bm_path, plus_ns(loaded, 1000));

  // After the file's status and its directory's: open, fstat, read.
  for (const int k : {3, 4, 5}) {
    SCOPED_TRACE(k);
    FaultyFileOps faulty(k);
    CaptureStderr();
    // A failed read gives this result too, so the lines below check the store itself.
    EXPECT_EQ(bm_refresh(store, faulty), REFRESH_RELOADED);
    const std::string report = GetCapturedStderr();
    EXPECT_EQ(describe(store), "0:S\n1>0:http://a/|A\n");
    EXPECT_EQ(store.last_mtime.tv_nsec, loaded.tv_nsec);
    EXPECT_EQ(report, std::string(k == 3 ? "[fopen]" : k == 4 ? "[fstat]" : "[read]") +
                          ": Input/output error\n");
    store.url_add(0, "http://mine/", "M");
    CaptureStderr();
    EXPECT_EQ(bm_save(store), SAVE_FAILED);
    EXPECT_EQ(GetCapturedStderr(), "[load]: Input/output error\n");
    EXPECT_EQ(read_file(store.bm_path), edited);
    // The counter holds the key of the URL just added; taking it out lets the next round expect
    // the same store.
    store.url_delete(store.url_counter());
  }
  // The next command tries again, whatever the file's time.
  set_mtime(store.bm_path, loaded);
  EXPECT_EQ(bm_refresh(store), REFRESH_RELOADED);
  EXPECT_EQ(store.url_count(), 2u);
  // The read that worked lifts the refusal to save.
  EXPECT_EQ(bm_save(store), SAVE_OK);
}

TEST_F(Refresh, DirectoryInPlaceOfTheFileIsAFailedRead) {
  ASSERT_EQ(bm_refresh(store), REFRESH_RELOADED);
  std::filesystem::remove(store.bm_path);
  std::filesystem::create_directory(store.bm_path);
  CaptureStderr();
  // Opening a directory for reading succeeds on Linux and the first read fails, hence the tag in
  // the report. Calling the load directly shows the failure that a refresh's result would hide.
  EXPECT_EQ(bm_load(store), LOAD_FAILED);
  EXPECT_EQ(GetCapturedStderr(), "[read]: Is a directory\n");
  EXPECT_EQ(describe(store), "0:S\n1>0:http://a/|A\n");
}
}  // namespace
