// The order of the file calls that makes a save or a conversion survive a
// crash: the data is on disk before a name points at it, and the name is on
// disk after; and a conversion never replaces a file that appeared meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/bm_file.h"
#include "store_fixture.h"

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
  };
  const Case cases[] = {
      {"save of a new file", "", false},
      {"save with a backup", ":s0: Old\n" + std::string(300, 'o') + "\n", false},
      {"conversion", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    BmStore store = store_in(dir);
    const std::string bm = store.bm_path, temp = bm + ".tmp";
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
      const int backed_up = last_of(log, "rename " + bm + ".bak.tmp " + bm + ".bak");
      EXPECT_GT(backed_up, placed);
      last_name = backed_up;
    }
    EXPECT_GT(last_of(log, "fsync " + dir.path()), last_name);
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
