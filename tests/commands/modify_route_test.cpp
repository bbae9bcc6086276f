// Which editing page a request for "vyr:/bm/modify" gets, and for how long.
#include "commands/open_url.h"

#include <gtest/gtest.h>

#include "pages/bookmarks_page.h"
#include "pages/fragments.h"
#include "pages/modify_pages.h"
#include "store/generation.h"
#include "tests/pages/expected_rows.h"
#include "tests/support/kept_query.h"
#include "tests/support/recording_connection.h"
#include "tests/support/test_stores.h"

namespace {

constexpr std::string_view kModify = "vyr:/bm/modify";

class PendingPageTest : public ::testing::Test {
 protected:
  // The page that one request got, by its first send after the start.
  std::string request_modify() {
    RecordingConnection c;
    serve_modify_url(store, edit, bufs, c, kModify);
    const Records r = c.records();
    // The page's own first send is the third record, after two that start the page. With fewer
    // than three there is no page to name, and this return keeps r[2] in range.
    if (r.size() < 3) return "nothing";
    // Read after the request was served, so the modify and add url pages match only if they carry
    // the store's current generation. The other two pages are compared as they stand.
    const std::string g = store_generation(store);
    if (r[2] == with_generation(modify_header, g)) return "modify";
    if (r[2] == add_section_page) return "add section";
    if (r[2] == with_generation(add_url_page, g)) return "add url";
    if (r[2] == update_header) return "update";
    return "unknown";
  }
  void request_bookmarks() {
    RecordingConnection c;
    serve_bookmarks_url(store, bufs.bookmarks, c, "vyr:/bm/");
  }
  // The peer is gone before the start of the page.
  void request_modify_unanswered() {
    RecordingConnection c = RecordingConnection::failing_at(0);
    serve_modify_url(store, edit, bufs, c, kModify);
  }

  // GoogleTest builds a new fixture for each test, so pending_page carries over between requests
  // of one test but not between tests.
  BmStore store = small_store();
  EditState edit;
  PageBuffers bufs;
};

TEST_F(PendingPageTest, ModifyPageUntilAFollowUpIsDue) {
  // Nothing sets pending_page first, so this also checks what a fresh EditState starts with.
  EXPECT_EQ(request_modify(), "modify");
  EXPECT_EQ(request_modify(), "modify");
  EXPECT_EQ(edit.pending_page, PENDING_MODIFY);
}

TEST_F(PendingPageTest, EachFollowUpIsServedOnceAndStaysDueUntilThen) {
  const std::pair<int, const char*> follow_ups[] = {
      {PENDING_ADD_SECTION, "add section"},
      {PENDING_UPDATE, "update"},
      {PENDING_ADD_URL, "add url"},
  };
  keep_update_query(edit, "vyr:/bm/modify?operation=modify&s0=on");
  for (const auto& [pending, page] : follow_ups) {
    SCOPED_TRACE(page);
    edit.pending_page = pending;
    // Neither another page nor a modify request whose first send fails may use up the follow-up.
    request_bookmarks();
    request_modify_unanswered();
    EXPECT_EQ(edit.pending_page, pending);
    EXPECT_EQ(request_modify(), page);
    EXPECT_EQ(edit.pending_page, PENDING_MODIFY);
    EXPECT_EQ(request_modify(), "modify");
  }
}

TEST_F(PendingPageTest, AnyOtherValueGivesTheModifyPageAndIsKept) {
  for (int odd : {0, 5, -1}) {
    edit.pending_page = odd;
    // Unlike a served follow-up, which resets pending_page to PENDING_MODIFY, this request must
    // leave the value alone: 5 is still 5 afterwards.
    EXPECT_EQ(request_modify(), "modify");
    EXPECT_EQ(edit.pending_page, odd);
  }
}

}  // namespace
