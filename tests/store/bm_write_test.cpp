// A store written to a path of the caller's choosing: the path holds the
// old file or the whole new one at every moment, whichever call fails.
#include "store/bm_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "tests/support/store_fixture.h"

namespace {
// The URL of section 1 is added before the URL of section 0, so the expected text, which lists s0
// first, shows that lines are written by section and not in the order they were added.
BmStore two_sections() {
  BmStore s;
  s.section_add("News");
  s.section_add("Work");
  s.url_add(1, "http://w.example/", "Work one");
  s.url_add(0, "http://n.example/", "News one");
  return s;
}

constexpr const char* kWritten = ":s0: News\n:s1: Work\ns0 http://n.example/ News one\ns1 http://w.example/ Work one\n";

TEST(WriteStoreFile, WritesAsASaveDoesKeepingTheModeAndSyncingInOrder) {
  TempDir dir;
  const std::string path = dir.file("ours");
  write_file(path, "old\n");
  // Sets the mode outright, so the 0644 checked after the write does not depend on the umask the
  // test runs under.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  BmStore store = two_sections();
  FaultyFileOps fs;
  ASSERT_TRUE(write_store_file(store, path, fs).ok());
  EXPECT_EQ(read_file(path), kWritten);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  const auto& log = fs.log();
  // An entry missing from the log gets the position log.size(), past every real one. A missing
  // sync of the temporary therefore fails the first comparison below, and a missing rename fails
  // the second.
  const auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
  const auto synced = at("fsync " + path + ".tmp"), renamed = at("rename " + path + ".tmp " + path),
             dir_synced = at("fsync " + dir.path());
  EXPECT_LT(synced, renamed) << testing::PrintToString(log);
  EXPECT_LT(renamed, dir_synced) << testing::PrintToString(log);
  // The comparisons above would accept a directory sync that never happened, since its position
  // would then be log.size(), greater than any other; this line requires it to be in the log.
  EXPECT_LT(dir_synced, static_cast<long>(log.size()));
}

TEST(WriteStoreFile, EveryFailureLeavesTheOldFileOrTheWholeNewOneAndNoTemporary) {
  TempDir dir;
  const std::string path = dir.file("ours");
  BmStore probe = two_sections();
  // A first run without a fault lists the calls that can be made to fail. It starts from the same
  // old file as the rounds below, so call k there is calls[k - 1] here: with k = 1 the first entry
  // fails, and the loop ends after the last one.
  FaultyFileOps counting;
  write_file(path, "old\n");
  ASSERT_TRUE(write_store_file(probe, path, counting).ok());
  const std::vector<std::string> calls = counting.counted();
  for (int k = 1; k <= static_cast<int>(calls.size()); ++k) {
    SCOPED_TRACE(calls[static_cast<size_t>(k - 1)]);
    // Each round puts the old text back, because a round that fails after the rename leaves the
    // new text in place.
    write_file(path, "old\n");
    BmStore store = two_sections();
    FaultyFileOps fs(k, ENOSPC);
    EXPECT_FALSE(write_store_file(store, path, fs).ok());
    const std::string now = read_file(path);
    // Only the sync of the directory comes after the rename.
    const bool after_rename = calls[static_cast<size_t>(k - 1)] == "fsync " + dir.path();
    // Up to and including the rename, a failure must leave "old\n". Once the rename is done the
    // path already holds the whole new text, yet the write still reports failure because the
    // directory was not synced.
    EXPECT_EQ(now, after_rename ? kWritten : "old\n");
    EXPECT_FALSE(exists(path + ".tmp"));
  }
}
// Only a regular file is replaced, or the one a link ends at; anything
// else is refused before anything is written, and stays as it was.
TEST(WriteStoreFile, WhatIsNoRegularFileIsRefusedAndLeftAsItWas) {
  struct Case {
    const char* what;
    // Makes the object at the path and returns false if the system refuses, which the loop accepts
    // only from a user other than root.
    bool (*make)(const std::string& path);
    const char* report;
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, "Not a regular file"},
      {"a device of the test's own",
       [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
       "Not a regular file"},
      {"a directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }, "Is a directory"},
      {"a link to a FIFO",
       [](const std::string& p) {
         return mkfifo((p + "-fifo").c_str(), 0600) == 0 && symlink((p + "-fifo").c_str(), p.c_str()) == 0;
       },
       "Not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("ours");
    if (!c.make(path)) {
      // Making a device node takes privileges, so an ordinary user skips that case; for root a
      // failure here is an error, so no case is passed over unnoticed.
      ASSERT_NE(geteuid(), 0u) << "root could not make " << c.what;
      continue;
    }
    struct stat before {};
    // lstat describes the link itself, not the FIFO behind it, so in the link case the mode and
    // inode compared below show that the link was neither replaced nor made anew.
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    BmStore store = two_sections();
    const StepStatus s = write_store_file(store, path, posix_file_ops());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(step_text(s), c.report);
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(exists(path + ".tmp"));
  }
}

// A link is followed and kept; the file it ends at loses its set-id bits.
TEST(WriteStoreFile, ThroughALinkTheLinkStaysAndNoSetIdBitIsKept) {
  TempDir dir;
  const std::string path = dir.file("ours"), real = dir.file("real");
  write_file(real, "old\n");
  // 06775 is set-user-ID and set-group-ID on top of 0775. The last check masks with 07777, since
  // 0777 would hide those two bits even if they had been kept.
  ASSERT_EQ(chmod(real.c_str(), 06775), 0);
  // The target is relative, so it is resolved from the directory holding the link and not from the
  // working directory of the test.
  ASSERT_EQ(symlink("real", path.c_str()), 0);
  BmStore store = two_sections();
  ASSERT_TRUE(write_store_file(store, path, posix_file_ops()).ok());
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file(real), kWritten);
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0775u);
}
}  // namespace
