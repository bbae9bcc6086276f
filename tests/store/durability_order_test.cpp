// The order of the file calls that makes a save or a conversion survive a
// crash: the data is on disk before a name points at it, and the name is on
// disk after; and a conversion never replaces a file that appeared meanwhile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/bm_file.h"
#include "tests/support/store_fixture.h"

namespace {
const std::string kOldHtml = "<li><A HREF=\"http://old/\">Old</A>\n";

// Position of the last log entry equal to `entry`, or -1.
int last_of(const std::vector<std::string>& log, const std::string& entry) {
  for (int i = static_cast<int>(log.size()) - 1; i >= 0; --i)
    if (log[i] == entry) return i;
  return -1;
}

TEST(DurabilityOrder, DataSyncedBeforeItsNameAndDirectoryAfter) {
  struct Case {
    const char* name;
    std::string file;  // bm.txt before ("" for none)
    bool convert;      // the conversion of bookmarks.html instead of a save
    std::string linked_dir = "";  // where bm.txt links to ("" for no link)
  };
  const std::string old = ":s0: Old\n" + std::string(300, 'o') + "\n";
  const Case cases[] = {
      {"save of a new file", "", false},
      {"save with a backup", old, false},
      {"save through a link to another file system", old, false, "/dev/shm"},
      {"conversion", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    BmStore store = store_in(dir);
    std::string bm = store.bm_path;
    if (!c.linked_dir.empty()) {
      if (access(c.linked_dir.c_str(), W_OK) != 0) continue;
      bm = c.linked_dir + "/shelfd-order-" + std::to_string(getpid()) + ".txt";
      ASSERT_EQ(symlink(bm.c_str(), store.bm_path.c_str()), 0);
    }
    const std::string temp = bm + ".tmp";
    if (!c.file.empty()) write_file(bm, c.file);
    FaultyFileOps recording;
    if (c.convert) {
      write_file(dir.file("bookmarks.html"), kOldHtml);
      ASSERT_EQ(bm_convert_old(store, recording), CONVERT_OK);
    } else {
      store.url_add(0, "http://a/", "A");
      ASSERT_EQ(bm_save(store, recording), SAVE_OK);
    }
    const std::vector<std::string>& log = recording.log();
    std::string calls;
    for (const std::string& e : log) calls += e + "\n";
    SCOPED_TRACE(calls);

    const int written = last_of(log, "write " + temp);
    const int synced = last_of(log, "fsync " + temp);
    const int placed = last_of(log, (c.convert ? "link " : "rename ") + temp + " " + bm);
    ASSERT_GE(written, 0);
    EXPECT_LT(written, synced);
    EXPECT_LT(synced, placed);
    int last_name = placed;
    if (!c.file.empty()) {
      const std::string backup = store.bm_path + ".bak";
      const int backed_up = last_of(log, "rename " + backup + ".tmp " + backup);
      ASSERT_GE(backed_up, 0);
      last_name = std::max(last_name, backed_up);
      // A copied backup is a file written anew: synced before it is named.
      if (const int copied = last_of(log, "write " + backup + ".tmp"); copied >= 0) {
        const int copy_synced = last_of(log, "fsync " + backup + ".tmp");
        EXPECT_LT(copied, copy_synced);
        EXPECT_LT(copy_synced, backed_up);
      }
    }
    EXPECT_GT(last_of(log, "fsync " + dir.path()), last_name);
    if (!c.linked_dir.empty()) {
      EXPECT_GT(last_of(log, "fsync " + c.linked_dir), placed);
      unlink(bm.c_str());
    }
  }
}

// Another process (or the user) writes bm.txt while the old file is being
// converted: what it wrote is kept.
TEST(DurabilityOrder, ConversionKeepsAFileThatAppearedMeanwhile) {
  TempDir dir;
  BmStore store = store_in(dir);
  write_file(dir.file("bookmarks.html"), kOldHtml);
  FaultyFileOps meanwhile;
  meanwhile.before_open = [&](const std::string& path) {
    if (path == store.bm_path + ".tmp") write_file(store.bm_path, ":s0: Written meanwhile\n");
  };
  EXPECT_EQ(bm_convert_old(store, meanwhile), CONVERT_OK);
  EXPECT_EQ(read_file(store.bm_path), ":s0: Written meanwhile\n");
  EXPECT_FALSE(exists(store.bm_path + ".tmp"));
}
}  // namespace
