/*
 * Feeds tag texts to handle_tag and checks the result, the sends that reach the browser's end and
 * the traces left in the store, the edit state and the count of file calls. The fixture keeps one
 * session per test, so a later tag sees what earlier ones changed. The results follow a pattern:
 * text that is no full tag and a failed chat reply are fatal, chat and unknown commands keep the
 * connection, and add_bookmark and open_url close it. The last test checks the choice of route for
 * a URL without a session.
 */
#include "commands/handle_tag.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/open_url.h"
#include "tests/support/faulty_file_ops.h"
#include "tests/support/recording_connection.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace std::string_literals;
using enum TagResult;

// A session over an empty private directory and a connection that keeps
// each send as one record.
class HandleTagTest : public testing::Test {
 protected:
  // A failed assertion here keeps the test body from running without a private directory. The
  // ".morvu" directory does not exist yet, so tests that need a file at the start create it
  // themselves.
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    store_.bm_path = dir_.file(".morvu/bm.txt");
  }
  TagResult handle(const std::string& text) {
    return handle_tag(session_, pair_.server(), text);
  }
  // Returns the sends since the last call and so empties the record; the loops below rely on this
  // to see only their own case.
  std::vector<std::string> sent() { return pair_.records(); }
  void close_peer() { pair_.close_peer(); }
  using Sent = std::vector<std::string>;

  TempDir dir_;
  BmStore store_;
  EditState edit_;
  PageBuffers pages_;
  // Built without a failing call, it only counts, which shows whether a tag touched the file
  // system.
  FaultyFileOps fs_;
  // Members are built in the order they are declared, so the session has to stay below the four
  // objects it is made from.
  Session session_{store_, edit_, pages_, fs_};
  RecordingPeer pair_;
};

TEST_F(HandleTagTest, TextWithoutClosingBracketIsFatal) {
  // The s suffix keeps the bytes after an embedded NUL. The last text does hold a ">", but behind
  // the NUL, and still counts as having no closing bracket. The complaint goes to stdout, not
  // stderr.
  for (const std::string& text : {""s, "hello"s, "<vyr cmd='chat' msg='Hello'"s, "<vyr cmd='chat'\0>"s}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(handle(text), TAG_FATAL) << text;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Haven't got a full tag!\n") << text;
  }
  EXPECT_EQ(sent(), Sent{});
}

TEST_F(HandleTagTest, ChatRepliesByTheFirstLetterOfMsg) {
  struct Case {
    std::string tag;
    std::string reply;  // empty: none
  };
  // The first letter alone decides, and its case matters: "Howdy" is answered like "Hello", a lone
  // "S" is enough, and "hello" gets no reply. With or without a reply the result is TAG_CONTINUE.
  const Case cases[] = {
      {"<vyr cmd='chat' msg='Hello'>", "<vyr cmd='chat' msg='Hi browser'>"},
      {"<vyr cmd='chat' msg='Is it?'>", "<vyr cmd='chat' msg='Is it worth?'>"},
      {"<vyr cmd='chat' msg='S'>", "<vyr cmd='chat' msg='Ok, send it'>"},
      {"<vyr cmd=\"chat\" msg=\"Howdy\">", "<vyr cmd='chat' msg='Hi browser'>"},
      {"<vyr cmd='chat' msg='hello'>", ""},
      {"<vyr cmd='chat' msg=''>", ""},
      {"<vyr cmd='chat' msg='x'>", ""},
      {"<vyr cmd='chat'>", ""},
      // A ">" inside the value passes the full-tag test; msg has no end.
      {"<vyr cmd='chat' msg='H>", ""},
      // Two tags in one read: msg is taken from its first occurrence.
      {"<vyr cmd='chat'><vyr cmd='chat' msg='Hello'>", "<vyr cmd='chat' msg='Hi browser'>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(handle(c.tag), TAG_CONTINUE) << c.tag;
    EXPECT_EQ(sent(), c.reply.empty() ? Sent{} : Sent{c.reply}) << c.tag;
  }
}

// Chat is the command whose failed send is fatal; add_bookmark and open_url give TAG_CLOSE in the
// same situation, as tests below show.
TEST_F(HandleTagTest, FailedChatReplyIsFatal) {
  close_peer();
  testing::internal::CaptureStderr();
  EXPECT_EQ(handle("<vyr cmd='chat' msg='Hello'>"), TAG_FATAL);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[send_data_chunk]: "s + strerror(EPIPE) + "\n");
}

// The command has to match whole and in case: a trailing space or an extra letter makes it
// unknown. A value without quotes is treated like a missing one.
TEST_F(HandleTagTest, UnknownOrMissingCommandKeepsTheConnectionQuiet) {
  for (const char* tag : {"<vyr cmd='Chat' msg='Hello'>", "<vyr cmd='chat ' msg='Hello'>",
                                "<vyr cmd='open_urlx' url='http://h/'>", "<vyr cmd='' msg='Hello'>",
                                "<vyr msg='Hello'>", "<vyr cmd=chat msg='Hello'>"}) {
    EXPECT_EQ(handle(tag), TAG_CONTINUE) << tag;
    EXPECT_EQ(sent(), Sent{}) << tag;
  }
}

TEST_F(HandleTagTest, EveryTagButChatRefreshesTheStoreFirst) {
  std::filesystem::create_directories(dir_.file(".morvu"));
  { std::ofstream(store_.bm_path) << ":s0: Work\ns0 http://a/ A\n"; }
  EXPECT_EQ(handle("<vyr cmd='chat' msg='Hello'>"), TAG_CONTINUE);
  EXPECT_EQ(handle("<vyr cmd='chat' msg='x'>"), TAG_CONTINUE);
  // The bookmarks file already exists here, so zero calls and an empty store show that chat did
  // not look at it.
  EXPECT_EQ(fs_.calls(), 0);
  EXPECT_EQ(store_.url_count(), 0u);
  sent();
  // Holds the count after the previous tag. Each tag has to raise it, including those with no
  // known command.
  int before = 0;
  for (const char* tag : {"<vyr msg='Hello'>", "<vyr cmd='Chat'>", "<vyr cmd=chat msg='Hello'>",
                          "<vyr cmd='add_bookmark'>", "<vyr cmd='open_url' url='http://h/'>"}) {
    handle(tag);
    EXPECT_GT(fs_.calls(), before) << tag;
    before = fs_.calls();
  }
  // The add_bookmark tag above has no url and adds nothing, so URL 1 can only be the line loaded
  // from the file.
  EXPECT_NE(store_.url_find(1), nullptr);
}

TEST_F(HandleTagTest, AddBookmarkAlwaysCloses) {
  EXPECT_EQ(handle("<vyr cmd='add_bookmark' url='http://h/' title='H'>"), TAG_CLOSE);
  EXPECT_EQ(sent(), Sent{"<vyr cmd='send_status_message' msg='Added bookmark!'>"});
  EXPECT_EQ(store_.url_count(), 1u);
  EXPECT_EQ(handle("<vyr cmd='add_bookmark'>"), TAG_CLOSE);
  EXPECT_EQ(sent(), Sent{});
  // Also when its answer cannot be sent.
  close_peer();
  testing::internal::CaptureStderr();
  EXPECT_EQ(handle("<vyr cmd='add_bookmark' url='http://h/2' title='H'>"), TAG_CLOSE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[send_data_chunk]: "s + strerror(EPIPE) + "\n");
  // The count is 2 after three tags: the one without url added nothing, and the one whose answer
  // was lost still kept its bookmark.
  EXPECT_EQ(store_.url_count(), 2u);
}

// Each open_url branch shows itself: the editing pages start a page and use
// up a due follow-up form, the bookmarks page starts a page and leaves it
// due, an edit request is answered in the status line.
TEST_F(HandleTagTest, OpenUrlGoesToItsBranchAndCloses) {
  struct Case {
    std::string tag;
    std::string first_send;
    bool form_used;
  };
  const Case cases[] = {
      {"<vyr cmd='open_url' url='vyr:/bm/modify'>", "<vyr cmd='start_send_page' url='vyr:/bm/modify'>", true},
      {"<vyr cmd='open_url' url='vyr:/bm/modifyx'>", "<vyr cmd='start_send_page' url='vyr:/bm/modifyx'>", false},
      {"<vyr cmd='open_url' url='http://h/'>", "<vyr cmd='start_send_page' url='http://h/'>", false},
      {"<vyr cmd='open_url' url=''>", "<vyr cmd='start_send_page' url=''>", false},
      // Without url: the same as an empty one.
      {"<vyr cmd='open_url'>", "<vyr cmd='start_send_page' url=''>", false},
      {"<vyr cmd='open_url' url='vyr:/bm/modify?'>",
       "<vyr cmd='send_status_message' msg='Sorry, not implemented yet.'>", false},
  };
  for (const Case& c : cases) {
    // Set again for each case, because a case that uses up the form leaves PENDING_MODIFY behind.
    // An edit request with an empty query sends no page and leaves the form due.
    edit_.pending_page = PENDING_ADD_SECTION;
    EXPECT_EQ(handle(c.tag), TAG_CLOSE) << c.tag;
    const Sent got = sent();
    ASSERT_FALSE(got.empty()) << c.tag;
    EXPECT_EQ(got[0], c.first_send) << c.tag;
    EXPECT_EQ(edit_.pending_page, c.form_used ? PENDING_MODIFY : PENDING_ADD_SECTION) << c.tag;
  }
}

// A browser that went away before its page costs its own connection only.
TEST_F(HandleTagTest, FailedPageStartClosesThatConnection) {
  std::filesystem::create_directories(dir_.file(".morvu"));
  { std::ofstream(store_.bm_path) << ":s0: Work\n"; }
  close_peer();
  testing::internal::CaptureStderr();
  EXPECT_EQ(handle("<vyr cmd='open_url' url='http://h/'>"), TAG_CLOSE);
  // The text has to be this one line, so the rest of the page must not report further errors once
  // its start has failed.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[send]: "s + strerror(EPIPE) + "\n");
}

TEST(OpenUrlRoute, ModifyUrlExactlyOrAsPrefix) {
  struct Case {
    const char* url;
    OpenUrlRoute route;
  };
  // The bare URL gives the pages and the same URL followed by "?" an edit request, even with
  // nothing after it. Any other next character, a shorter URL or capital letters lead to the
  // bookmarks page.
  const Case cases[] = {
      {"vyr:/bm/modify", OpenUrlRoute::MODIFY_PAGES},
      {"vyr:/bm/modify?", OpenUrlRoute::EDIT_REQUEST},
      {"vyr:/bm/modify?operation=delete&submit=submit.&url3=on", OpenUrlRoute::EDIT_REQUEST},
      {"vyr:/bm/modifyx", OpenUrlRoute::BOOKMARKS_PAGE},
      {"vyr:/bm/modify/", OpenUrlRoute::BOOKMARKS_PAGE},
      {"vyr:/bm/", OpenUrlRoute::BOOKMARKS_PAGE},
      {"VYR:/BM/MODIFY", OpenUrlRoute::BOOKMARKS_PAGE},
      {"vyr:/bm/modif", OpenUrlRoute::BOOKMARKS_PAGE},
      {"http://example.org/", OpenUrlRoute::BOOKMARKS_PAGE},
      {"", OpenUrlRoute::BOOKMARKS_PAGE},
  };
  for (const Case& c : cases) EXPECT_EQ(route_open_url(c.url), c.route) << c.url;
}

}  // namespace
