// The first-use conversion of the old HTML bookmarks file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "store/bm_file.h"
#include "tests/support/store_fixture.h"

namespace {
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Each line tries the three edits in another way: two links on one line, tags in other cases, a
// carriage return, a missing closing tag, and a last line without a line feed.
const std::string kOldFile =
    "<!DOCTYPE html>\n"
    "<html><head><title>Bookmarks</title></head><body>\n"
    "<ul>\n"
    "<li><A HREF=\"http://one.example/\">One</A>\n"
    "<li><A HREF=\"http://two.example/\">Two words</A></li>\n"
    "<li><A HREF=\"http://x/\">X</A> <li><A HREF=\"http://y/\">Y</A>\n"
    "<li><a href=\"http://lower.example/\">lower case</a>\n"
    "<LI><A HREF=\"http://upper-li.example/\">Upper LI</A>\n"
    "<li><A hReF=\"http://mixed/\">Mixed</A>\n"
    "  <li><A HREF=\"http://indented/\">Indented</A>\n"
    "<li><A HREF=\"http://crlf/\">Carriage return</A>\r\n"
    "<li><A HREF=\"http://open/\">No closing tag\n"
    "<li><A HREF=\"http://empty/\"></A>\n"
    "text that says href and has no tag\n"
    "a \"> before <li><A HREF=\"http://late/\">Late</A>\n"
    "</ul>\n"
    "<li><A HREF=\"http://last/\">Last, without a line feed</A>";

TEST(ConvertOld, LinesAsTheEditsLeaveThem) {
  struct Case {
    const char* line;
    const char* converted;
  };
  const Case cases[] = {
      {"<li><A HREF=\"http://one/\">One</A>", "s0 http://one/ One\n"},
      {"<li><A HREF=\"http://x/\">X</A> <li><A HREF=\"http://y/\">Y</A>", "s0 http://x/ X\n"},
      {"<li><a href=\"http://l/\">l</a>", "\n"},
      {"  <li><A HREF=\"http://i/\">I</A>", "  s0 http://i/ I\n"},
      {"<li><A HREF=\"http://open/\">No closing tag", "s0 http://open/ No closing tag\n"},
      {"says href, no tag", "says href, no tag\n"},
      {"a \"> b <li><A HREF=\"http://late/\">Late</A>", "a   b s0 http://late/\">Late\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert_old_line(c.line), c.converted) << c.line;
}

TEST(ConvertOld, SameBytesAsTheShellCommands) {
  if (std::system("command -v grep >/dev/null 2>&1 && command -v sed >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "grep or sed is not installed";
  TempDir dir;
  write_file(dir.file("bookmarks.html"), kOldFile);
  // LC_ALL=C makes grep and sed work on bytes. The grep drops lines without href, such as <ul>,
  // but keeps the text line that mentions it, and the sed commands have no g flag, so each edits
  // one match a line.
  const std::string script =
      "cd '" + dir.path() + "' && export LC_ALL=C && echo \":s0: Unclassified\" > shell.txt && "
      "grep -i href bookmarks.html | sed -e 's/<li><A HREF=\"/s0 /' -e 's/\">/ /' -e 's/<.*$//' "
      ">> shell.txt";
  ASSERT_EQ(std::system(script.c_str()), 0);
  const std::string expected = read_file(dir.file("shell.txt"));
  // Makes sure the model output reaches the last line, which has gained a line feed, before it is
  // used as the measure.
  ASSERT_NE(expected.find("s0 http://last/ Last, without a line feed\n"), std::string::npos);

  BmStore store = store_in(dir);
  EXPECT_EQ(bm_convert_old(store), CONVERT_OK);
  EXPECT_EQ(read_file(store.bm_path), expected);
  EXPECT_FALSE(exists(store.bm_path + ".tmp"));
}

TEST(ConvertOld, FirstRefreshConvertsAndLoads) {
  TempDir dir;
  write_file(dir.file("bookmarks.html"), kOldFile);
  BmStore store = store_in(dir);
  CaptureStdout();
  // With no bm.txt yet, the refresh first converts the old file and then loads the result, so one
  // call yields both the new file and a filled store.
  EXPECT_EQ(bm_refresh(store), REFRESH_RELOADED);
  const std::string messages = GetCapturedStdout();
  EXPECT_EQ(store.sections().at(0).title, "Unclassified");
  EXPECT_EQ(store.url_find(1)->url(), "http://one.example/");
  EXPECT_EQ(store.url_find(1)->title(), "One");
  // Lines that mention href in another form are reported on loading.
  EXPECT_NE(messages.find("Syntax error in bookmarks file:\n text that says href and has no tag\n"),
            std::string::npos);
  EXPECT_EQ(read_file(dir.file("bookmarks.html")), kOldFile);
}

// An existing bm.txt wins over the old file, and having no old file to convert is a success that
// creates nothing.
TEST(ConvertOld, NeverReplacesTheBookmarksFile) {
  TempDir dir;
  write_file(dir.file("bookmarks.html"), kOldFile);
  BmStore store = store_in(dir);
  write_file(store.bm_path, ":s0: Mine\n");
  EXPECT_EQ(bm_convert_old(store), CONVERT_OK);
  EXPECT_EQ(read_file(store.bm_path), ":s0: Mine\n");

  TempDir empty;
  BmStore nothing = store_in(empty);
  EXPECT_EQ(bm_convert_old(nothing), CONVERT_OK);
  EXPECT_FALSE(exists(nothing.bm_path));
}

TEST(ConvertOld, EveryFailingCallLeavesNoFileOrTheWholeFile) {
  TempDir model;
  write_file(model.file("bookmarks.html"), kOldFile);
  BmStore counted = store_in(model);
  // A run without faults counts the calls and gives the text that every complete conversion must
  // match.
  FaultyFileOps counting;
  ASSERT_EQ(bm_convert_old(counted, counting), CONVERT_OK);
  const std::string converted = read_file(counted.bm_path);
  const int calls = counting.calls();
  // Keeps the loop below from passing with hardly any calls to fail.
  ASSERT_GT(calls, 6);
  testing::Test::RecordProperty("fault_points", calls);

  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing call " + std::to_string(k) + " of " + std::to_string(calls));
    // Each round needs a new directory, since a bm.txt left by an earlier round would end the
    // conversion early.
    TempDir dir;
    write_file(dir.file("bookmarks.html"), kOldFile);
    BmStore store = store_in(dir);
    FaultyFileOps faulty(k);
    CaptureStderr();
    const int result = bm_convert_old(store, faulty);
    const std::string report = GetCapturedStderr();
    if (result == 0) {
      // A failed existence test only means the conversion is tried.
      EXPECT_EQ(k, 1);
      EXPECT_EQ(read_file(store.bm_path), converted);
    } else {
      EXPECT_NE(report.find("]: Input/output error\n"), std::string::npos) << report;
      // A failed conversion may leave bm.txt only when a sync failed after the file got its name;
      // the report must then begin with [fsync] and the text must be whole.
      if (exists(store.bm_path)) {
        EXPECT_EQ(report.rfind("[fsync]", 0), 0u) << report;
        EXPECT_EQ(read_file(store.bm_path), converted);
      }
    }
    EXPECT_FALSE(exists(store.bm_path + ".tmp"));
    EXPECT_EQ(read_file(dir.file("bookmarks.html")), kOldFile);
  }
}
}  // namespace
