#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>

#include "commands/run_operation.h"
#include "edit_fixture.h"
#include "pages/bookmarks_page.h"
#include "pages/modify_pages.h"
#include "pages/page_buffers.h"
#include "tests/support/store_fixture.h"
#include "store/bm_file.h"
#include "store/generation.h"
#include "tests/support/recording_connection.h"

namespace {
using enum TagResult;

class RunOperation : public ::testing::Test {
 protected:
  RunOperation() {
    store.bm_path = dir.path() + "/bm.txt";
    fill_store(store);
    // Taken as loaded, so that the transaction's refresh keeps it while
    // there is no file or only the one the test saved.
    store.last_mtime = {1, 0};
  }
  TagResult run(const std::string& query, FileOps& fs) {
    Session s{store, edit, pages, fs};
    WriteTransaction change(fs, store);
    return run_operation(s, change, conn.server(), "vyr:/bm/modify?" + query);
  }
  TagResult run(const std::string& query) { return run(query, posix_file_ops()); }
  std::string saved() const { return read_file(store.bm_path); }
  bool file_exists() const { return std::filesystem::exists(store.bm_path); }

  TempDir dir;
  BmStore store;
  EditState edit;
  PageBuffers pages;
  Conn conn;
};

struct EditCase {
  const char* query;
  const char* file;  // the saved file afterwards; nullptr: no file written
};

// Names each case by its request in test listings.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.query; }

class RunEdits : public RunOperation, public ::testing::WithParamInterface<EditCase> {};

// Each accepted edit changes the store, saves it and asks for exactly one reload.
TEST_P(RunEdits, SavesAndReloads) {
  const EditCase& c = GetParam();
  // None of these edits has a follow-up form: a form already due stays due,
  // and the saved update query stays as it was.
  edit.pending_page = PENDING_ADD_SECTION;
  edit.update_query = "vyr:/bm/modify?operation=modify&s1=on";
  EXPECT_EQ(run(c.query), TAG_CLOSE);
  EXPECT_EQ(conn.records(), std::vector<std::string>{reload_tag});
  if (c.file == nullptr)
    EXPECT_FALSE(file_exists());
  else
    EXPECT_EQ(saved(), c.file);
  EXPECT_EQ(edit.pending_page, PENDING_ADD_SECTION);
  EXPECT_EQ(edit.update_query, "vyr:/bm/modify?operation=modify&s1=on");
}

// A page showing the store as it is names its generation; the edit goes
// ahead as without it.
TEST_P(RunEdits, TheCurrentGenerationGoesAhead) {
  const EditCase& c = GetParam();
  EXPECT_EQ(run(std::string(c.query) + "&generation=" + store_generation(store)), TAG_CLOSE);
  EXPECT_EQ(conn.records(), std::vector<std::string>{reload_tag});
  if (c.file == nullptr)
    EXPECT_FALSE(file_exists());
  else
    EXPECT_EQ(saved(), c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunEdits,
    ::testing::Values(
        // The section goes with its URLs; the reference to URL 4, filed under
        // it, then finds nothing.
        EditCase{"operation=delete&submit=submit.&s1=on&url4=on&url3=on",
                 ":s0: Unclassified\n:s1: Tech\ns0 http://a/ A\ns0 http://e/ E\n"},
        // Sections alone are enough to delete and to save; the rest are
        // renumbered from 0.
        EditCase{"operation=delete&submit=submit.&s0=on&s2=on", ":s0: News\ns0 http://b/ B\ns0 http://d/ D\n"},
        // References that name nothing still save.
        EditCase{"operation=delete&submit=submit.&s9=on&url99=on", kFilled},
        // A mark without digits is no reference: nothing to delete, no save.
        EditCase{"operation=delete&submit=submit.&s=on", nullptr},
        // The section marked first is the target.
        EditCase{"operation=move&submit=submit.&s2=on&s0=on&url1=on&url4=on",
                 ":s0: Unclassified\n:s1: News\n:s2: Tech\n"
                 "s0 http://e/ E\ns1 http://b/ B\ns2 http://a/ A\ns2 http://c/ C\ns2 http://d/ D\n"},
        // "&url=" is a mark but no reference: nothing moves, no save.
        EditCase{"operation=move&submit=submit.&s2=on&url=on", nullptr},
        // Query order: of two fields for one key the later wins; a key that
        // names nothing is passed over; values are decoded, line breaks
        // become spaces.
        EditCase{"operation=modify2&s1=Old&s1=Daily+News&s7=X&title2=two%0D%0Alines&title9=Y"
                 "&title3=&submit=submit.",
                 ":s0: Unclassified\n:s1: Daily News\n:s2: Tech\n"
                 "s0 http://a/ A\ns0 http://e/ E\ns1 http://b/ two lines\ns1 http://d/ D\n"
                 "s2 http://c/ \n"},
        // A title field right after "?" counts.
        EditCase{"s0=Misc&operation=modify2&submit=submit.",
                 ":s0: Misc\n:s1: News\n:s2: Tech\n"
                 "s0 http://a/ A\ns0 http://e/ E\ns1 http://b/ B\ns1 http://d/ D\ns2 http://c/ C\n"},
        // Nothing to change still saves.
        EditCase{"operation=modify2&submit=submit.", kFilled},
        EditCase{"operation=add_section&title=My+%22Stuff%22%0D%0A&submit=submit.",
                 ":s0: Unclassified\n:s1: News\n:s2: Tech\n:s3: My \"Stuff\" \n"
                 "s0 http://a/ A\ns0 http://e/ E\ns1 http://b/ B\ns1 http://d/ D\ns2 http://c/ C\n"},
        EditCase{"operation=add_section&title=&submit=submit.",
                 ":s0: Unclassified\n:s1: News\n:s2: Tech\n:s3: \n"
                 "s0 http://a/ A\ns0 http://e/ E\ns1 http://b/ B\ns1 http://d/ D\ns2 http://c/ C\n"},
        // Without a first phase the URL goes under section 0; a space in the
        // address would split the line, so it is written as %20.
        EditCase{"operation=add_url2&title=New+one&url=http://n/a+b&submit=submit.",
                 ":s0: Unclassified\n:s1: News\n:s2: Tech\n"
                 "s0 http://a/ A\ns0 http://e/ E\ns0 http://n/a%20b New one\n"
                 "s1 http://b/ B\ns1 http://d/ D\ns2 http://c/ C\n"},
        // An empty title or address adds nothing but saves.
        EditCase{"operation=add_url2&title=&url=http://n/&submit=submit.", kFilled},
        EditCase{"operation=add_url2&title=T&url=&submit=submit.", kFilled},
        // Emptiness is judged before decoding: "%00" is a value, which decodes to nothing.
        EditCase{"operation=add_url2&title=%00&url=http://n/&submit=submit.",
                 ":s0: Unclassified\n:s1: News\n:s2: Tech\n"
                 "s0 http://a/ A\ns0 http://e/ E\ns0 http://n/ \n"
                 "s1 http://b/ B\ns1 http://d/ D\ns2 http://c/ C\n"}));

TEST_F(RunOperation, RefusalChangesNothing) {
  edit.pending_page = PENDING_ADD_SECTION;
  edit.update_query = "vyr:/bm/modify?operation=modify&s1=on";
  edit.add_url_target = 1;
  const std::pair<const char*, const char*> refused[] = {
      {"operation=move&submit=submit.&url1=on", "Move: you must mark a target section!"},
      {"operation=modify&submit=submit.", "Modify: you must mark what to update!"},
      {"operation=add_url&submit=submit.&s2=on&s0=on", "Add url: only one target section is allowed!"},
  };
  for (const auto& [query, message] : refused) {
    EXPECT_EQ(run(query), TAG_CLOSE) << query;
    EXPECT_EQ(conn.records(), std::vector<std::string>{status_tag(message)});
  }
  EXPECT_FALSE(file_exists());
  EXPECT_EQ(store.url_find(1)->section, 0);
  EXPECT_EQ(edit.pending_page, PENDING_ADD_SECTION);
  EXPECT_EQ(edit.update_query, "vyr:/bm/modify?operation=modify&s1=on");
  EXPECT_EQ(edit.add_url_target, 1);
}

// A page shown before the store changed names keys that may now name other
// records: whatever it asks, nothing is looked at, changed or saved.
TEST_F(RunOperation, AStalePageIsRefusedBeforeAnythingElse) {
  const std::string shown = store_generation(store);
  store.url_add(2, "http://since/", "Added since");
  const std::string before = describe(store);
  edit.pending_page = PENDING_ADD_URL;
  edit.update_query = "vyr:/bm/modify?operation=modify&s1=on";
  edit.add_url_target = 2;
  const char* queries[] = {
      "operation=delete&submit=submit.&s2=on",
      "operation=move&submit=submit.&s1=on&url1=on",
      "operation=modify&submit=submit.&s1=on",
      "operation=modify2&s1=Renamed&submit=submit.",
      "operation=add_sec&submit=submit.",
      "operation=add_section&title=New&submit=submit.",
      "operation=add_url&submit=submit.&s1=on",
      "operation=add_url2&title=T&url=http://t/&submit=submit.",
      // Refused, or missing a field, on a fresh page: stale, it is told so.
      "operation=none&submit=submit.",
      "operation=delete&submit=submit.",
      "operation=add_section&submit=submit.",
      "operation=rename&submit=submit.",
  };
  for (const char* q : queries) {
    SCOPED_TRACE(q);
    // The field comes last but one, as the pages place it.
    std::string query = q;
    query.insert(query.find("&submit=submit."), "&generation=" + shown);
    EXPECT_EQ(run(query), TAG_CLOSE);
    EXPECT_EQ(conn.records(), std::vector<std::string>{status_tag("Sorry, the bookmarks have changed; reload the page!")});
    EXPECT_EQ(describe(store), before);
    EXPECT_FALSE(file_exists());
    EXPECT_EQ(edit.pending_page, PENDING_ADD_URL);
    EXPECT_EQ(edit.update_query, "vyr:/bm/modify?operation=modify&s1=on");
    EXPECT_EQ(edit.add_url_target, 2);
  }
}

TEST_F(RunOperation, ModifyRecordsTheQueryAndMakesTheUpdatePageDue) {
  const std::string first = "operation=modify&submit=submit.&s1=on";
  const std::string second = "operation=modify&submit=submit.&url2=on&url5=on";
  EXPECT_EQ(run(first), TAG_CLOSE);
  EXPECT_EQ(run(second), TAG_CLOSE);
  EXPECT_EQ(conn.records(), (std::vector<std::string>{reload_tag, reload_tag}));
  EXPECT_EQ(edit.pending_page, PENDING_UPDATE);
  EXPECT_EQ(edit.update_query, "vyr:/bm/modify?" + second);
  EXPECT_FALSE(file_exists());
}

TEST_F(RunOperation, AddSecMakesTheAddSectionPageDue) {
  EXPECT_EQ(run("operation=add_sec&submit=submit.&s2=on"), TAG_CLOSE);
  EXPECT_EQ(conn.records(), std::vector<std::string>{reload_tag});
  EXPECT_EQ(edit.pending_page, PENDING_ADD_SECTION);
  EXPECT_EQ(store.section_count(), 3u);
  EXPECT_FALSE(file_exists());
}

TEST_F(RunOperation, AddUrlFirstPhaseChoosesTheTarget) {
  struct Case {
    int before;
    const char* query;
    int target;
  };
  const Case cases[] = {
      {0, "operation=add_url&submit=submit.&s2=on", 2},
      {0, "operation=add_url&submit=submit.&s007=on&url1=on", 7},
      {2, "operation=add_url&submit=submit.&s=on", 0},  // no digits: key 0
      {2, "operation=add_url&submit=submit.", 2},       // no mark: the earlier target stays
      {2, "s1=on&operation=add_url&submit=submit.", 2}, // right after "?": no mark
  };
  for (const Case& c : cases) {
    edit.add_url_target = c.before;
    edit.pending_page = PENDING_MODIFY;
    EXPECT_EQ(run(c.query), TAG_CLOSE) << c.query;
    EXPECT_EQ(edit.add_url_target, c.target) << c.query;
    EXPECT_EQ(edit.pending_page, PENDING_ADD_URL) << c.query;
    EXPECT_EQ(conn.records(), std::vector<std::string>{reload_tag}) << c.query;
  }
  EXPECT_FALSE(file_exists());
}

TEST_F(RunOperation, AddUrlSecondPhaseFilesUnderTheTargetAndResetsIt) {
  EXPECT_EQ(run("operation=add_url&submit=submit.&s2=on"), TAG_CLOSE);
  EXPECT_EQ(run("operation=add_url2&title=T&url=http://t/&submit=submit."), TAG_CLOSE);
  EXPECT_EQ(edit.add_url_target, 0);
  EXPECT_EQ(saved(),
            ":s0: Unclassified\n:s1: News\n:s2: Tech\n"
            "s0 http://a/ A\ns0 http://e/ E\ns1 http://b/ B\ns1 http://d/ D\n"
            "s2 http://c/ C\ns2 http://t/ T\n");
}

// Whether or not it added anything, the second phase is done with the target.
TEST_F(RunOperation, AddUrlSecondPhaseResetsTheTargetWhenItAddsNothing) {
  for (const char* q : {"operation=add_url2&title=&url=http://n/&submit=submit.",
                        "operation=add_url2&title=T&url=&submit=submit."}) {
    edit.add_url_target = 2;
    EXPECT_EQ(run(q), TAG_CLOSE) << q;
    EXPECT_EQ(edit.add_url_target, 0) << q;
    EXPECT_EQ(conn.records(), std::vector<std::string>{reload_tag}) << q;
  }
  EXPECT_EQ(saved(), kFilled);
}

// A field the operation needs is missing: the form is refused in the status
// line, nothing changes and the connection is closed.
TEST_F(RunOperation, MissingRequiredFieldIsRefusedAndChangesNothing) {
  edit.pending_page = PENDING_ADD_SECTION;
  const char* queries[] = {
      "operation=move&submit=submit.&s=on&url1=on",  // a mark, but no section reference
      "operation=add_section&submit=submit.",
      "operation=add_section&submit=submit.&title5=x",
      "operation=add_url2&url=http://x/&submit=submit.",
      "operation=add_url2&title=x&submit=submit.",
  };
  for (const char* q : queries) {
    edit.add_url_target = 2;
    EXPECT_EQ(run(q), TAG_CLOSE) << q;
    EXPECT_EQ(conn.records(), std::vector<std::string>{status_tag("Sorry, the form is missing a field!")}) << q;
    EXPECT_EQ(edit.add_url_target, 2) << q;
  }
  EXPECT_FALSE(file_exists());
  EXPECT_EQ(edit.pending_page, PENDING_ADD_SECTION);
  EXPECT_EQ(store.url_find(1)->section, 0);
  EXPECT_EQ(store.section_count(), 3u);
  EXPECT_EQ(store.url_count(), 5u);
}

// The browser went away before the reload: the edit is saved all the same,
// and only that connection ends.
TEST_F(RunOperation, FailedReloadClosesThatConnectionAndTheEditIsSaved) {
  conn.close_peer();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run("operation=delete&submit=submit.&url1=on"), TAG_CLOSE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("[send_data_chunk]: ") + strerror(EPIPE) + "\n");
  EXPECT_EQ(store.url_find(1), nullptr);
  EXPECT_EQ(saved().find("http://a/"), std::string::npos);
}

TEST_F(RunOperation, RefusalToAClosedPeerStillCloses) {
  conn.close_peer();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run("operation=none&submit=submit."), TAG_CLOSE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("[send_data_chunk]: ") + strerror(EPIPE) + "\n");
}

TEST_F(RunOperation, FailedSaveIsReportedNotReloaded) {
  FaultyFileOps broken(1);
  EXPECT_EQ(run("operation=delete&submit=submit.&url1=on", broken), TAG_CLOSE);
  EXPECT_EQ(conn.records(), std::vector<std::string>{status_tag("Could not save bookmarks!")});
  // The change stays in memory and the next save that works writes it.
  EXPECT_EQ(store.url_find(1), nullptr);
  EXPECT_EQ(run("operation=delete&submit=submit.&url2=on"), TAG_CLOSE);
  EXPECT_EQ(conn.records(), std::vector<std::string>{reload_tag});
  const std::string file = saved();
  EXPECT_EQ(file.find("http://a/"), std::string::npos);
  EXPECT_EQ(file.find("http://b/"), std::string::npos);
  EXPECT_NE(file.find("http://c/"), std::string::npos);
}

// A save that failed leaves the section keys with a gap, 0 2 3 here, until
// the next save renumbers them; meanwhile both listing pages must still put
// every URL under its own heading.
TEST_F(RunOperation, PagesAfterADeleteWhoseSaveFailedListEachUrlUnderItsSection) {
  store.section_add("Misc");
  store.url_add(3, "http://f/", "F");
  FaultyFileOps broken(1);
  ASSERT_EQ(run("operation=delete&submit=submit.&s1=on", broken), TAG_CLOSE);
  std::vector<int> keys;
  for (const BmSection& s : store.sections()) keys.push_back(s.key);
  ASSERT_EQ(keys, (std::vector<int>{0, 2, 3}));

  const std::pair<const char*, const char*> filed_under[] = {
      {"http://a/", "s0"}, {"http://e/", "s0"}, {"http://c/", "s2"}, {"http://f/", "s3"}};
  PageBuffers bufs;
  for (const bool modify : {false, true}) {
    SCOPED_TRACE(modify ? "modify page" : "bookmarks page");
    RecordingConnection c;
    if (modify)
      send_modify_page(store, bufs.modify, c);
    else
      ASSERT_EQ(send_bookmarks_page(store, bufs.bookmarks, c), 0);
    std::string page;
    for (const std::string& r : c.records()) page += r;
    // Each URL once, after its section's anchor and before the next one.
    for (const auto& [url, section] : filed_under) {
      SCOPED_TRACE(url);
      const size_t at = page.find(std::string("href='") + url + "'");
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(page.find(std::string("href='") + url + "'", at + 1), std::string::npos);
      const size_t anchor = page.rfind("<a name='s", at);
      ASSERT_NE(anchor, std::string::npos);
      EXPECT_EQ(page.substr(anchor + 9, std::string_view(section).size() + 1), std::string(section) + "'");
    }
  }
}

TEST_F(RunOperation, EveryEditThatSavesReportsAFailedSave) {
  const char* queries[] = {
      "operation=move&submit=submit.&s2=on&url1=on",
      "operation=modify2&s1=Daily&submit=submit.",
      "operation=add_section&title=New&submit=submit.",
      "operation=add_url2&title=T&url=http://t/&submit=submit.",
  };
  for (const char* q : queries) {
    FaultyFileOps broken(1);
    EXPECT_EQ(run(q, broken), TAG_CLOSE) << q;
    EXPECT_EQ(conn.records(), std::vector<std::string>{status_tag("Could not save bookmarks!")}) << q;
  }
  EXPECT_FALSE(file_exists());
}

// The page the marks came from may be older than the file.
TEST_F(RunOperation, MoveIntoAGoneSectionIsRefused) {
  ASSERT_EQ(bm_save(store), 0);
  const std::string before = saved();
  EXPECT_EQ(run("operation=move&submit=submit.&s5=on&url1=on&url2=on"), TAG_CLOSE);
  EXPECT_EQ(conn.records(),
            std::vector<std::string>{status_tag("Move: the target section no longer exists!")});
  EXPECT_EQ(store.url_find(1)->section, 0);
  EXPECT_EQ(store.url_find(2)->section, 1);
  EXPECT_EQ(saved(), before);
}

TEST_F(RunOperation, AddUrlIntoAGoneSectionFilesUnderTheFirst) {
  EXPECT_EQ(run("operation=add_url&submit=submit.&s2=on"), TAG_CLOSE);
  store.section_delete(2);
  store.section_delete(0);  // the first section is now News, key 1
  EXPECT_EQ(run("operation=add_url2&title=T&url=http://t/&submit=submit."), TAG_CLOSE);
  EXPECT_EQ(conn.records(), (std::vector<std::string>{reload_tag, reload_tag}));
  EXPECT_EQ(edit.add_url_target, 0);
  EXPECT_EQ(saved(), ":s0: News\ns0 http://b/ B\ns0 http://d/ D\ns0 http://t/ T\n");
}

TEST_F(RunOperation, AddUrlWithNoSectionsAtAllIsKept) {
  store.section_delete(0);
  store.section_delete(1);
  store.section_delete(2);
  EXPECT_EQ(run("operation=add_url2&title=T&url=http://t/&submit=submit."), TAG_CLOSE);
  EXPECT_EQ(saved(), ":s0: Unclassified\ns0 http://t/ T\n");
}

}  // namespace
