// The bookmarks page and the modify page, byte for byte and send by send.
#include <gtest/gtest.h>

#include "commands/open_url.h"
#include "pages/bookmarks_page.h"
#include "pages/fragments.h"
#include "pages/modify_pages.h"
#include "store/generation.h"
#include "tests/pages/expected_rows.h"
#include "tests/support/recording_connection.h"
#include "tests/support/test_stores.h"

namespace {

// send_bookmarks_page sends the page body alone; the start tag and content header seen in the next
// test come from serve_bookmarks_url. With no sections, just the five fixed parts are left.
TEST(BookmarksPage, EmptyStoreIsFiveSends) {
  const BmStore store;
  ListingBuffers buf;
  RecordingConnection c;
  EXPECT_EQ(send_bookmarks_page(store, buf, c), 0);
  EXPECT_EQ(c.records(), (Records{main_header, main_sections_start, main_sections_end, main_column_break, main_footer}));
}

TEST(BookmarksPage, WholePageOfASmallStore) {
  const BmStore store = small_store();
  ListingBuffers buf;
  RecordingConnection c;
  serve_bookmarks_url(store, buf, c, "vyr:/bm/");
  // One entry stands for one send, so joining or splitting sends fails the test even when the
  // bytes stay the same.
  const Records expected = {
      start_tag("vyr:/bm/"),
      kContentHeader,
      main_header,
      main_sections_start,
      // Sections in list order, not by title; the index keeps the spaces.
      main_link_row(0, "Zeta news"),
      main_link_row(1, "Alpha"),
      main_link_row(2, "Empty one"),
      main_sections_end,
      main_column_break,
      heading_row(0, "Zeta&nbsp;news"),
      main_url_line("http://z.example/", "Z  two"),
      main_section_end,
      heading_row(1, "Alpha"),
      main_url_line("http://a1.example/", "A one"),
      main_url_line("http://a2.example/", "A two"),
      main_section_end,
      // A section without URLs; the URL under a missing section is nowhere.
      heading_row(2, "Empty&nbsp;one"),
      main_section_end,
      main_footer,
  };
  EXPECT_EQ(c.records(), expected);
  // Gathered bytes that are never flushed never reach the browser.
  EXPECT_TRUE(c.all_flushed());
}

TEST(BookmarksPage, EveryOtherUrlGetsTheSamePage) {
  const BmStore store = small_store();
  ListingBuffers buf;
  RecordingConnection first, second;
  serve_bookmarks_url(store, buf, first, "vyr:/bm/");
  serve_bookmarks_url(store, buf, second, "vyr:/bm/modifyX");
  Records a = first.records(), b = second.records();
  // front() and erase() below need at least one record, so an empty page has to stop the test
  // here.
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(a.front(), start_tag("vyr:/bm/"));
  EXPECT_EQ(b.front(), start_tag("vyr:/bm/modifyX"));
  // The start tag repeats the requested URL and is the one record that may differ; all after it
  // must be equal.
  a.erase(a.begin());
  b.erase(b.begin());
  EXPECT_EQ(a, b);
}

// The header carries the generation of the store, so even the page of an empty store is not wholly
// fixed text.
TEST(ModifyPage, EmptyStoreIsFiveSends) {
  const BmStore store;
  ListingBuffers buf;
  RecordingConnection c;
  EXPECT_EQ(send_modify_page(store, buf, c), 0);
  EXPECT_EQ(c.records(),
            (Records{with_generation(modify_header, store_generation(store)), modify_sections_start, modify_sections_end, modify_column_break, modify_footer}));
}

TEST(ModifyPage, WholePageOfASmallStore) {
  const BmStore store = small_store();
  EditState edit;
  PageBuffers bufs;
  RecordingConnection c;
  serve_modify_url(store, edit, bufs, c, "vyr:/bm/modify");
  // Unlike the rows of the bookmarks page, each URL row here also carries the key of its URL: 2
  // under the first section, then 1 and 4 under the second.
  const Records expected = {
      start_tag("vyr:/bm/modify"),
      kContentHeader,
      with_generation(modify_header, store_generation(store)),
      modify_sections_start,
      modify_link_row(0, "Zeta news"),
      modify_link_row(1, "Alpha"),
      modify_link_row(2, "Empty one"),
      modify_sections_end,
      modify_column_break,
      heading_row(0, "Zeta&nbsp;news"),
      modify_url_line(2, "http://z.example/", "Z  two"),
      modify_section_end,
      heading_row(1, "Alpha"),
      modify_url_line(1, "http://a1.example/", "A one"),
      modify_url_line(4, "http://a2.example/", "A two"),
      modify_section_end,
      heading_row(2, "Empty&nbsp;one"),
      modify_section_end,
      modify_footer,
  };
  EXPECT_EQ(c.records(), expected);
  EXPECT_TRUE(c.all_flushed());
  EXPECT_EQ(edit.pending_page, PENDING_MODIFY);
}

// The same buffers serve three states of the store, so rows left over from an earlier page would
// show up in a later one.
TEST(ListingPages, FollowTheStoreAfterItChanges) {
  BmStore store = small_store();
  ListingBuffers buf;
  {
    RecordingConnection c;
    ASSERT_EQ(send_bookmarks_page(store, buf, c), 0);
  }
  // A URL moved to another section is listed there, in list order.
  store.url_set_section(4, 0);
  // URL 4 was moved out first, so "A two" survives under section 0, while "A one" disappears with
  // its section. Keys are not renumbered: "Empty one" is still 2.
  store.section_delete(1);
  RecordingConnection c;
  EXPECT_EQ(send_bookmarks_page(store, buf, c), 0);
  const Records expected = {
      main_header,
      main_sections_start,
      main_link_row(0, "Zeta news"),
      main_link_row(2, "Empty one"),
      main_sections_end,
      main_column_break,
      heading_row(0, "Zeta&nbsp;news"),
      main_url_line("http://z.example/", "Z  two"),
      main_url_line("http://a2.example/", "A two"),
      main_section_end,
      heading_row(2, "Empty&nbsp;one"),
      main_section_end,
      main_footer,
  };
  EXPECT_EQ(c.records(), expected);
  // More URLs than the memory of the last page held, against a page made
  // without that memory.
  for (int i = 0; i < 50; ++i) store.url_add(i % 2 == 0 ? 2 : 0, "http://n" + std::to_string(i) + ".example/", "N");
  RecordingConnection grown, fresh;
  // Has held no page before, so what is built with it is the reference for the reused buffers.
  ListingBuffers unused;
  EXPECT_EQ(send_bookmarks_page(store, buf, grown), 0);
  EXPECT_EQ(send_bookmarks_page(store, unused, fresh), 0);
  EXPECT_EQ(grown.records(), fresh.records());
  // Even i files under section 2 and odd i under section 0, 25 each, and each new URL is one more
  // send: 13 + 50 = 63.
  EXPECT_EQ(grown.records().size(), expected.size() + 50);
}

}  // namespace
