// The update page lists the marks of the saved query, in its order, with the
// titles the store holds when the page is written.
#include <gtest/gtest.h>

#include "expected_rows.h"
#include "pages/fragments.h"
#include "store/generation.h"
#include "pages/modify_pages.h"
#include "tests/support/kept_query.h"
#include "tests/support/recording_connection.h"
#include "tests/support/test_stores.h"

namespace {

const std::string kSections = subtitle_row("Update&nbsp;sections:");
const std::string kTitles = subtitle_row("Update&nbsp;titles:");

Records write_update_page(const BmStore& store, EditState& edit) {
  std::string buf;
  RecordingConnection c;
  EXPECT_EQ(send_update_page(store, edit, buf, c), 0);
  return c.records();
}

// The footer names the state of the store the page shows.
Records page(const BmStore& store, const Records& body) {
  return concat(concat({update_header}, body), {with_generation(update_footer, store_generation(store))});
}

TEST(UpdatePage, ListsTheMarksOfTheSavedQuery) {
  const std::string a1 = update_url_line(1, "A one", "http://a1.example/");
  const std::string z = update_url_line(2, "Z  two", "http://z.example/");
  const std::string zeta = update_section_line(0, "Zeta news");
  const std::string alpha = update_section_line(1, "Alpha");
  struct Case {
    const char* query;
    Records body;
  };
  const Case cases[] = {
      // Query order, not store order; sections first.
      {"vyr:/bm/modify?operation=modify&submit=submit.&url2=on&s1=on&url1=on&s0=on",
       {kSections, update_list_start, alpha, zeta, update_list_end, kTitles, update_list_start, z, a1,
        update_list_end}},
      {"vyr:/bm/modify?operation=modify&s1=on&s1=on", {kSections, update_list_start, alpha, alpha, update_list_end}},
      {"vyr:/bm/modify?operation=modify&url1=on", {kTitles, update_list_start, a1, update_list_end}},
      // "&s=" names section 0; "&url=" counts, but no URL has the key 0.
      {"vyr:/bm/modify?operation=modify&s=on", {kSections, update_list_start, zeta, update_list_end}},
      {"vyr:/bm/modify?operation=modify&url=on", {kTitles, update_list_start, update_list_end}},
      // Right after the "?" a field is no mark.
      {"vyr:/bm/modify?s1=on&operation=modify", {}},
      {"vyr:/bm/modify?url1=on&operation=modify&s0=on", {kSections, update_list_start, zeta, update_list_end}},
      // Keys that name nothing (deleted meanwhile, the orphan's section) are skipped.
      {"vyr:/bm/modify?operation=modify&s7=on&s2=on&url9=on&url3=on",
       {kSections, update_list_start, update_section_line(2, "Empty one"), update_list_end, kTitles,
        update_list_start, update_url_line(3, "Orphan", "http://orphan.example/"), update_list_end}},
      {"vyr:/bm/modify?operation=modify&s7=on&url9=on",
       {kSections, update_list_start, update_list_end, kTitles, update_list_start, update_list_end}},
      {"vyr:/bm/modify?operation=modify&submit=submit.&s12x=on", {}},
  };
  const BmStore store = small_store();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EditState edit;
    keep_update_query(edit, c.query);
    ASSERT_EQ(edit.update_query, c.query);
    EXPECT_EQ(write_update_page(store, edit), page(store, c.body));
  }
}

TEST(UpdatePage, WithoutASavedQueryIsHeaderAndFooter) {
  const BmStore store = small_store();
  EditState edit;
  EXPECT_EQ(write_update_page(store, edit), page(store, {}));
}

TEST(UpdatePage, RememberingReplacesTheQueryAndShowsCurrentTitles) {
  BmStore store = small_store();
  EditState edit;
  keep_update_query(edit, "vyr:/bm/modify?operation=modify&s0=on");
  keep_update_query(edit, "vyr:/bm/modify?operation=modify&url4=on");
  EXPECT_EQ(edit.update_query, "vyr:/bm/modify?operation=modify&url4=on");
  store.url_set_title(4, "Renamed");
  EXPECT_EQ(write_update_page(store, edit),
            page(store, {kTitles, update_list_start, update_url_line(4, "Renamed", "http://a2.example/"), update_list_end}));
}

}  // namespace
