// A save that fails at any step leaves the file and its backup as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "store/bm_file.h"
#include "tests/support/store_fixture.h"

namespace {
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Big enough to be written in several writes.
void fill_new_generation(BmStore& store) {
  store.section_add("Work");
  store.section_add("Home");
  for (int i = 0; i < 3000; ++i)
    store.url_add(i % 2, "http://example.org/page/" + std::to_string(i), "Page number " + std::to_string(i));
}

struct Generations {
  std::string file;    // bm.txt before the save
  std::string backup;  // bm.txt.bak before the save ("" when none)
  std::string saved;   // bm.txt after a save that works
  // Where the file lives when bm.txt is a link to it ("" when it is none).
  std::string linked_dir;
};

Generations generations(bool with_backup, std::string linked_dir = "") {
  TempDir dir;
  BmStore store = store_in(dir);
  fill_new_generation(store);
  bm_save(store);
  Generations g;
  g.saved = read_file(store.bm_path);
  g.file = with_backup ? ":s0: Old\n" + std::string(300, 'x') + "\n" : ":s0: Old\n";
  g.backup = with_backup ? ":s0: Older\n" : "";
  g.linked_dir = std::move(linked_dir);
  return g;
}

// A private directory holding bm.txt (or the link to it) and its backup,
// as the generations have them before the save.
class Seeded {
 public:
  explicit Seeded(const Generations& g) {
    if (!g.backup.empty()) write_file(dir.file("bm.txt.bak"), g.backup);
    if (g.linked_dir.empty()) {
      write_file(dir.file("bm.txt"), g.file);
      return;
    }
    target_ = g.linked_dir + "/shelfd-sweep-" + std::to_string(getpid()) + ".txt";
    write_file(target_, g.file);
    EXPECT_EQ(symlink(target_.c_str(), dir.file("bm.txt").c_str()), 0);
  }
  ~Seeded() {
    if (!target_.empty()) unlink(target_.c_str());
  }
  // Every name a save may leave behind when it goes wrong.
  std::vector<std::string> temporary_names() const {
    std::vector<std::string> names = {dir.file("bm.txt.tmp"), dir.file("bm.txt.bak.tmp")};
    if (!target_.empty()) names.push_back(target_ + ".tmp");
    return names;
  }
  bool still_linked() const {
    struct stat st {};
    return target_.empty() || (lstat(dir.file("bm.txt").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  }
  TempDir dir;

 private:
  std::string target_;
};

std::string backup_of(const TempDir& dir) {
  return exists(dir.file("bm.txt.bak")) ? read_file(dir.file("bm.txt.bak")) : "";
}

// The calls of a save that works, as the file layer counted them.
std::vector<std::string> count_calls(const Generations& g) {
  Seeded seeded(g);
  BmStore store = store_in(seeded.dir);
  fill_new_generation(store);
  FaultyFileOps counting;
  EXPECT_EQ(bm_save(store, counting), SAVE_OK);
  EXPECT_EQ(read_file(store.bm_path), g.saved);
  return counting.counted();
}

void sweep(const Generations& g) {
  const bool with_backup = !g.backup.empty();
  const std::vector<std::string> counted = count_calls(g);
  const int calls = static_cast<int>(counted.size());
  ASSERT_GT(calls, 8);
  // Up to the last rename a failure leaves the file as it was; after it the
  // new generation is in place. The backup is the old file once it has its
  // name: at the end with a hard link, before the file's rename with a copy.
  int last_rename = 0, backup_named = calls;
  for (int k = 1; k <= calls; ++k) {
    if (counted[k - 1].starts_with("rename ")) last_rename = k;
    if (counted[k - 1].starts_with("rename ") && counted[k - 1].ends_with("/bm.txt.bak")) backup_named = k;
  }
  ASSERT_GT(last_rename, 0);
  testing::Test::RecordProperty("fault_points", calls);
  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing call " + std::to_string(k) + " of " + std::to_string(calls) + ": " + counted[k - 1]);
    Seeded seeded(g);
    const TempDir& dir = seeded.dir;
    BmStore store = store_in(dir);
    fill_new_generation(store);
    store.last_mtime = {1, 2};
    FaultyFileOps faulty(k);
    CaptureStderr();
    EXPECT_EQ(bm_save(store, faulty), SAVE_FAILED);
    const std::string report = GetCapturedStderr();
    EXPECT_TRUE(report.starts_with("[")) << report;
    EXPECT_TRUE(report.ends_with("]: Input/output error\n")) << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
    EXPECT_EQ(backup_of(dir), with_backup && k > backup_named ? g.file : g.backup);
    if (k <= last_rename) {
      EXPECT_TRUE(read_file(store.bm_path) == g.file);
      EXPECT_EQ(store.last_mtime.tv_sec, 1);
      EXPECT_EQ(store.last_mtime.tv_nsec, 2);
    } else {
      EXPECT_TRUE(report.starts_with("[fstat]") || report.starts_with("[fsync]")) << report;
      EXPECT_TRUE(read_file(store.bm_path) == g.saved);
    }
    EXPECT_TRUE(seeded.still_linked());
    for (const std::string& name : seeded.temporary_names()) EXPECT_FALSE(exists(name)) << name;
    // Nothing was lost from memory: the next save that works writes it all.
    ASSERT_EQ(bm_save(store), SAVE_OK);
    EXPECT_TRUE(read_file(store.bm_path) == g.saved);
  }
}

TEST(SaveFaults, EveryFailingCallWithBackup) { sweep(generations(true)); }
TEST(SaveFaults, EveryFailingCallWithoutBackup) { sweep(generations(false)); }
// A linked file adds the steps of following the link, and on another file
// system those of copying the backup.
TEST(SaveFaults, EveryFailingCallThroughALink) {
  TempDir elsewhere;
  sweep(generations(true, elsewhere.path()));
}
TEST(SaveFaults, EveryFailingCallThroughALinkToAnotherFileSystem) {
  struct stat here {}, shm {};
  if (::stat("/dev/shm", &shm) != 0 || access("/dev/shm", W_OK) != 0 ||
      ::stat(testing::TempDir().c_str(), &here) != 0 || here.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system to link to";
  sweep(generations(true, "/dev/shm"));
}

// A save that failed before the new generation was in place changed nothing
// for the user: the next command does not reload the file over the store,
// which still holds what the save could not write.
TEST(SaveFaults, FailedSaveIsNoChangeToReload) {
  const std::string file = ":s0: Old\ns0 http://old/ " + std::string(300, 'o') + "\n";
  std::vector<std::string> counted;
  {
    TempDir dir;
    BmStore store = store_in(dir);
    write_file(store.bm_path, file);
    ASSERT_EQ(bm_load(store), LOAD_OK);
    store.url_add(0, "http://new/", "New");
    FaultyFileOps counting;
    ASSERT_EQ(bm_save(store, counting), SAVE_OK);
    counted = counting.counted();
  }
  for (int k = 1; k <= static_cast<int>(counted.size()); ++k) {
    if (!counted[k - 1].starts_with("rename ") && !counted[k - 1].starts_with("link ")) continue;
    SCOPED_TRACE("failing " + counted[k - 1]);
    TempDir dir;
    BmStore store = store_in(dir);
    write_file(store.bm_path, file);
    ASSERT_EQ(bm_load(store), LOAD_OK);
    store.url_add(0, "http://new/", "New");
    FaultyFileOps faulty(k);
    CaptureStderr();
    EXPECT_EQ(bm_save(store, faulty), SAVE_FAILED);
    GetCapturedStderr();
    EXPECT_EQ(read_file(store.bm_path), file);
    EXPECT_EQ(bm_refresh(store), REFRESH_KEPT);
    ASSERT_EQ(bm_save(store), SAVE_OK);
    EXPECT_EQ(read_file(store.bm_path), file + "s0 http://new/ New\n");
  }
}

TEST(SaveFaults, FullDiskKeepsFileAndBackup) {
  TempDir dir;
  BmStore store = store_in(dir);
  const std::string old = ":s0: Old\n" + std::string(300, 'x') + "\n";
  write_file(store.bm_path, old);
  write_file(store.bm_path + ".bak", ":s0: Older\n");
  fill_new_generation(store);

  int result = 0;
  const std::string report = stderr_with_file_size_limit(4096, [&] { result = bm_save(store); });

  EXPECT_EQ(result, 1);
  EXPECT_EQ(report, "[write]: File too large\n");
  EXPECT_EQ(read_file(store.bm_path), old);
  EXPECT_EQ(read_file(store.bm_path + ".bak"), ":s0: Older\n");
  EXPECT_FALSE(exists(store.bm_path + ".tmp"));
}

TEST(SaveFaults, FailedOpenIsReportedAsFopen) {
  TempDir dir;
  BmStore store = store_in(dir);
  write_file(store.bm_path, ":s0: Old\n");
  store.section_add("New");
  FaultyFileOps open_fails(7);  // the directory, its lock (open, fstat, flock), a link?, the file, then the open
  CaptureStderr();
  EXPECT_EQ(bm_save(store, open_fails), SAVE_FAILED);
  EXPECT_EQ(GetCapturedStderr(), "[fopen]: Input/output error\n");
  EXPECT_EQ(read_file(store.bm_path), ":s0: Old\n");
  EXPECT_FALSE(exists(store.bm_path + ".tmp"));
}

// The new generation is a new file: it must not be readable by more people
// than the one it replaces, nor by fewer.
TEST(SaveMode, NewGenerationKeepsThePermissionBits) {
  for (const mode_t mode : {0600u, 0640u, 0664u}) {
    for (const bool with_backup : {false, true}) {
      char trace[32];
      std::snprintf(trace, sizeof trace, "mode %04o%s", static_cast<unsigned>(mode), with_backup ? ", backup" : "");
      SCOPED_TRACE(trace);
      TempDir dir;
      BmStore store = store_in(dir);
      const std::string old = with_backup ? ":s0: " + std::string(300, 'o') + "\n" : ":s0: Old\n";
      write_file(store.bm_path, old);
      ASSERT_EQ(chmod(store.bm_path.c_str(), mode), 0);
      const mode_t umask_before = umask(022);
      store.section_add("New");
      const int result = bm_save(store);
      umask(umask_before);
      ASSERT_EQ(result, 0);
      struct stat st {};
      ASSERT_EQ(::stat(store.bm_path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode);
      if (with_backup) {
        ASSERT_EQ(::stat((store.bm_path + ".bak").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
      }
    }
  }
}

TEST(SaveDirectory, MissingConfigurationDirectoryIsCreatedPrivate) {
  TempDir home;
  BmStore store;
  store.bm_path = home.file(".morvu/bm.txt");
  store.url_add(0, "http://a/", "A");
  ASSERT_EQ(bm_save(store), SAVE_OK);
  EXPECT_EQ(read_file(store.bm_path), ":s0: Unclassified\ns0 http://a/ A\n");
  struct stat st {};
  ASSERT_EQ(::stat(home.file(".morvu").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(SaveDirectory, OnlyTheLastDirectoryIsCreated) {
  TempDir tmp;
  BmStore store;
  store.bm_path = tmp.file("no-home/.morvu/bm.txt");
  store.url_add(0, "http://a/", "A");
  CaptureStderr();
  EXPECT_EQ(bm_save(store), SAVE_FAILED);
  EXPECT_EQ(GetCapturedStderr(), "[mkdir]: No such file or directory\n");
  EXPECT_FALSE(exists(tmp.file("no-home")));
}
}  // namespace
