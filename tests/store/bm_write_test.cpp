// A store written to a path of the caller's choosing: the path holds the
// old file or the whole new one at every moment, whichever call fails.
#include "store/bm_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include "tests/support/store_fixture.h"

namespace {
// Work's URL goes in before News's, so the expected text can only come out right if URLs are
// written by section and not in the order they were added.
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
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  BmStore store = two_sections();
  FaultyFileOps fs;
  ASSERT_TRUE(write_store_file(store, path, fs).ok());
  EXPECT_EQ(read_file(path), kWritten);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  const auto& log = fs.log();
  // A missing entry gives log.size(), not an error. The last check below, that dir_synced is less
  // than the size, therefore proves through the chain of comparisons that all three calls were
  // logged.
  const auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
  const auto synced = at("fsync " + path + ".tmp"), renamed = at("rename " + path + ".tmp " + path),
             dir_synced = at("fsync " + dir.path());
  EXPECT_LT(synced, renamed) << testing::PrintToString(log);
  EXPECT_LT(renamed, dir_synced) << testing::PrintToString(log);
  EXPECT_LT(dir_synced, static_cast<long>(log.size()));
}

TEST(WriteStoreFile, EveryFailureLeavesTheOldFileOrTheWholeNewOneAndNoTemporary) {
  TempDir dir;
  const std::string path = dir.file("ours");
  BmStore probe = two_sections();
  FaultyFileOps counting;
  // The counting run starts from the same old file and store as each round below, so call k here
  // is call k there.
  write_file(path, "old\n");
  ASSERT_TRUE(write_store_file(probe, path, counting).ok());
  const std::vector<std::string> calls = counting.counted();
  for (int k = 1; k <= static_cast<int>(calls.size()); ++k) {
    SCOPED_TRACE(calls[static_cast<size_t>(k - 1)]);
    write_file(path, "old\n");
    BmStore store = two_sections();
    // Call k, counted from 1, fails as on a full disk; calls[k - 1] is its name.
    FaultyFileOps fs(k, ENOSPC);
    EXPECT_FALSE(write_store_file(store, path, fs).ok());
    const std::string now = read_file(path);
    // Only the sync of the directory comes after the rename.
    const bool after_rename = calls[static_cast<size_t>(k - 1)] == "fsync " + dir.path();
    // When the directory sync fails, the write reports failure although the new file is already in
    // place, so the new text is expected there.
    EXPECT_EQ(now, after_rename ? kWritten : "old\n");
    EXPECT_FALSE(exists(path + ".tmp"));
  }
}
}  // namespace
