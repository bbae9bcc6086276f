/*
 * Runs handle_add_bookmark on real files in temporary directories and compares what the browser is
 * told with what the bookmarks file then holds. The tests reach the handler through the add()
 * helpers, which take the writer lock first, and read the answer from the recording peer. The
 * later tests make something fail on the way: a file size limit, a closed peer or a chosen file
 * call. There the rule is that "Added bookmark!" is told only when the bookmark is in the file,
 * and that a failed save loses no old bookmarks.
 */
#include "commands/add_bookmark.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/bm_file.h"
#include "tests/support/recording_connection.h"
#include "tests/support/store_fixture.h"

namespace {
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using enum TagResult;

// Both tags are compared whole with the recorded sends, so a change to the handler's wording has
// to be made here too.
const std::string kAdded = "<vyr cmd='send_status_message' msg='Added bookmark!'>";
const std::string kNotSaved = "<vyr cmd='send_status_message' msg='Could not save bookmark!'>";

using Peer = RecordingPeer;

// The lock is a local, so it is held from before the handler runs until after its result is ready,
// the order writer_lock.h asks of a command that saves. It gets the same fs as the handler, so a
// counted or failing FileOps covers both.
TagResult add(BmStore& store, Connection& conn, const std::string& tag, FileOps& fs) {
  const WriterLock lock(fs, store.bm_path);
  return handle_add_bookmark(store, lock, fs, conn, read_tag_attrs(tag));
}
TagResult add(BmStore& store, Connection& conn, const std::string& tag) {
  return add(store, conn, tag, posix_file_ops());
}

TEST(AddBookmark, WhatIsStoredAndSaved) {
  struct Case {
    const char* attrs;
    const char* line;  // the URL line saved for it
  };
  // An absent and an empty title both become "(Untitled)", while a single space is kept, which
  // gives two spaces before the line end. A doubled quote stands for one. In the last case the
  // space, "\n" and "\r" of the URL each become "%20", and each line break character of the title
  // becomes one space, so "\r\n" leaves two.
  const Case cases[] = {
      {"url='http://a/' title='A page'", "s0 http://a/ A page\n"},
      {"url='http://a/' title=''", "s0 http://a/ (Untitled)\n"},
      {"url='http://a/'", "s0 http://a/ (Untitled)\n"},
      {"url='http://a/' title=' '", "s0 http://a/  \n"},
      {"url='' title='Nowhere'", "s0  Nowhere\n"},
      {"url='http://a/it''s' title='Quote '' in \"both\"'", "s0 http://a/it's Quote ' in \"both\"\n"},
      // What would break the line apart is made safe on the way in.
      {"url='http://a/x y\nz\r' title='two\nlines\r\nhere'", "s0 http://a/x%20y%20z%20 two lines  here\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    TempDir dir;
    BmStore store = store_in(dir);
    Peer peer;
    EXPECT_EQ(add(store, peer.server(), std::string("<vyr cmd='add_bookmark' ") + c.attrs + ">"), TAG_CLOSE);
    EXPECT_EQ(peer.records(), std::vector<std::string>{kAdded});
    EXPECT_EQ(read_file(store.bm_path), std::string(":s0: Unclassified\n") + c.line);
    // A second store loads the saved file and has to describe itself like the first, so the odd
    // lines, such as the one with an empty URL, must also survive the way back.
    BmStore loaded = store_in(dir);
    ASSERT_EQ(bm_load(loaded), LOAD_OK);
    EXPECT_EQ(describe(loaded), describe(store));
  }
}

// A missing url differs from url='', which is stored: here nothing is sent, added or written, yet
// the connection still closes.
TEST(AddBookmark, WithoutUrlNothingHappens) {
  TempDir dir;
  BmStore store = store_in(dir);
  Peer peer;
  EXPECT_EQ(add(store, peer.server(), "<vyr cmd='add_bookmark' title='T'>"), TAG_CLOSE);
  EXPECT_TRUE(peer.records().empty());
  EXPECT_EQ(store.url_count(), 0u);
  EXPECT_FALSE(exists(store.bm_path));
}

TEST(AddBookmark, FiledLastUnderTheFirstSectionDuplicatesKept) {
  TempDir dir;
  BmStore store = store_in(dir);
  // The s1 line stands before the s0 line on purpose: saving groups URLs by section, so A1 and
  // both new bookmarks come out ahead of B1.
  write_file(store.bm_path, ":s0: A\n:s1: B\ns1 http://b/ B1\ns0 http://a/ A1\n");
  ASSERT_EQ(bm_refresh(store), REFRESH_RELOADED);
  for (int i = 0; i < 2; ++i) {
    Peer peer;
    EXPECT_EQ(add(store, peer.server(), "<vyr cmd='add_bookmark' url='http://n/' title='N'>"), TAG_CLOSE);
    EXPECT_EQ(peer.records(), std::vector<std::string>{kAdded});
  }
  EXPECT_EQ(read_file(store.bm_path),
            ":s0: A\n:s1: B\ns0 http://a/ A1\ns0 http://n/ N\ns0 http://n/ N\ns1 http://b/ B1\n");
  // The file brought two URLs, so the two additions have keys 3 and 4; equal address and title do
  // not merge them.
  EXPECT_EQ(store.url_find(3)->url(), "http://n/");
  EXPECT_EQ(store.url_find(4)->url(), "http://n/");
}

TEST(AddBookmark, FailedSaveIsReportedToTheBrowser) {
  TempDir dir;
  BmStore store = store_in(dir);
  // The old file is 325 bytes and fits under the 4096 byte limit, while the 8000 byte title
  // cannot, so it is the new content that fails to be written.
  const std::string old = ":s0: Old\ns0 http://old/ " + std::string(300, 'x') + "\n";
  write_file(store.bm_path, old);
  ASSERT_EQ(bm_load(store), LOAD_OK);
  std::string title(8000, 't');

  Peer peer;
  // Starts with a value the test does not expect, so that TAG_CLOSE below can only come from the
  // call inside the lambda.
  TagResult result = TAG_CONTINUE;
  const std::string report = stderr_with_file_size_limit(4096, [&] {
    result = add(store, peer.server(), "<vyr cmd='add_bookmark' url='http://a/' title='" + title + "'>");
  });

  EXPECT_EQ(result, TAG_CLOSE);
  EXPECT_EQ(peer.records(), std::vector<std::string>{kNotSaved});
  EXPECT_EQ(report, "[write]: File too large\n");
  EXPECT_EQ(read_file(store.bm_path), old);
  EXPECT_FALSE(exists(store.bm_path + ".bak"));
  // The bookmark waits in memory for the next save that works.
  EXPECT_EQ(store.url_find(store.url_counter())->title(), title);
}

TEST(AddBookmark, SendFailureStillSavesAndCloses) {
  TempDir dir;
  BmStore store = store_in(dir);
  Peer peer;
  peer.close_peer();
  CaptureStderr();
  EXPECT_EQ(add(store, peer.server(), "<vyr cmd='add_bookmark' url='http://a/' title='A'>"), TAG_CLOSE);
  // rfind with position 0 tests for a prefix; the error text after it is left open.
  EXPECT_EQ(GetCapturedStderr().rfind("[send_data_chunk]: ", 0), 0u);
  EXPECT_EQ(read_file(store.bm_path), ":s0: Unclassified\ns0 http://a/ A\n");
}

// A file that could not be read at start-up is not overwritten by a store
// that holds only the new bookmark.
TEST(AddBookmark, UnreadFileIsNotReplaced) {
  TempDir dir;
  BmStore store = store_in(dir);
  const std::string file = ":s0: Mine\ns0 http://mine/ M\n";
  write_file(store.bm_path, file);
  FaultyFileOps read_fails(5);  // stat, the directory's stat, open, fstat, read
  CaptureStderr();
  bm_refresh(store, read_fails);
  Peer peer;
  // This add uses working file calls and is still refused, because the store remembers that its
  // last load failed. Saving now would replace the user's file with the one new bookmark.
  add(store, peer.server(), "<vyr cmd='add_bookmark' url='http://a/' title='A'>");
  EXPECT_EQ(GetCapturedStderr(), "[read]: Input/output error\n[load]: Input/output error\n");
  EXPECT_EQ(peer.records(), std::vector<std::string>{kNotSaved});
  EXPECT_EQ(read_file(store.bm_path), file);

  // A refresh that succeeds lifts the refusal. The bookmark from the refused add is not saved as
  // well: the file gains one line, not two.
  bm_refresh(store);
  Peer again;
  add(store, again.server(), "<vyr cmd='add_bookmark' url='http://a/' title='A'>");
  EXPECT_EQ(again.records(), std::vector<std::string>{kAdded});
  EXPECT_EQ(read_file(store.bm_path), file + "s0 http://a/ A\n");
}

// The first command of a fresh account with an old HTML file: converting,
// loading, adding and saving, with each file call failing in turn.
TEST(AddBookmark, FirstCommandWithEveryFailingCall) {
  const std::string old_html = "<ul>\n<li><A HREF=\"http://old/1\">Old one</A>\n"
                               "<li><A HREF=\"http://old/2\">Old two</A>\n</ul>\n";
  const std::string converted = ":s0: Unclassified\ns0 http://old/1 Old one\ns0 http://old/2 Old two\n";
  const std::string tag = "<vyr cmd='add_bookmark' url='http://new/' title='New'>";
  // Refresh and add share fs, so a single count of calls runs through conversion, loading, locking
  // and saving. The store is returned for the follow-up command.
  auto first_command = [&](const TempDir& dir, FileOps& fs, Peer& peer) {
    write_file(dir.file("bookmarks.html"), old_html);
    BmStore store = store_in(dir);
    bm_refresh(store, fs);
    EXPECT_EQ(add(store, peer.server(), tag, fs), TAG_CLOSE);
    return store;
  };
  int calls = 0;
  {
    TempDir dir;
    Peer peer;
    // Without an argument no call fails. This run only counts the calls, so the loop below follows
    // the code when it makes more or fewer of them.
    FaultyFileOps counting;
    first_command(dir, counting, peer);
    ASSERT_EQ(read_file(dir.file("bm.txt")), converted + "s0 http://new/ New\n");
    calls = counting.calls();
  }
  testing::Test::RecordProperty("fault_points", calls);
  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing call " + std::to_string(k) + " of " + std::to_string(calls));
    TempDir dir;
    Peer peer;
    FaultyFileOps faulty(k);
    CaptureStderr();
    BmStore store = first_command(dir, faulty, peer);
    const std::string report = GetCapturedStderr();
    const auto told = peer.records();
    ASSERT_EQ(told.size(), 1u);
    const std::string file = exists(store.bm_path) ? read_file(store.bm_path) : "(none)";
    // A failing call may be one the command can do without; then success is told and the file must
    // be complete.
    if (told[0] == kAdded) {
      EXPECT_EQ(file, converted + "s0 http://new/ New\n");
    } else {
      EXPECT_EQ(told[0], kNotSaved);
      EXPECT_NE(report.find("]: Input/output error\n"), std::string::npos) << report;
      // The status of the new file and the directory sync, after the last
      // rename, are the failures that leave the new generation in place.
      if (file == converted + "s0 http://new/ New\n")
        EXPECT_TRUE(report == "[fstat]: Input/output error\n" || report == "[fsync]: Input/output error\n")
            << report;
      else
        EXPECT_TRUE(file == "(none)" || file == converted) << file;
    }
    // Whichever call failed, no temporary file may stay behind.
    EXPECT_FALSE(exists(store.bm_path + ".tmp"));
    // The next command, with nothing failing, ends with every bookmark.
    bm_refresh(store);
    Peer next;
    add(store, next.server(), "<vyr cmd='add_bookmark' url='http://next/' title='Next'>");
    EXPECT_EQ(next.records(), std::vector<std::string>{kAdded});
    const std::string after = read_file(store.bm_path);
    // Only the converted bookmarks and the next one are required here. Whether "New" is there too
    // depends on which call failed.
    EXPECT_EQ(after.rfind(converted, 0), 0u) << after;
    EXPECT_NE(after.find("s0 http://next/ Next\n"), std::string::npos) << after;
  }
}
}  // namespace
