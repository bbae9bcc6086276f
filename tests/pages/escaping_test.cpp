// Titles and URLs come from arbitrary web pages: on every page they show as
// text, never as markup, and never end a quoted attribute.
#include <gtest/gtest.h>

#include "expected_rows.h"
#include "pages/bookmarks_page.h"
#include "pages/fragments.h"
#include "pages/html_text.h"
#include "pages/modify_pages.h"
#include "tests/support/kept_query.h"
#include "tests/support/recording_connection.h"

namespace {

const std::string kSectionTitle = "<script>alert('x')</script> & \"co\"";
const std::string kSectionHtml = "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;co&quot;";
const std::string kUrl = "http://e.example/?a=1&b='2'\"><x>";
const std::string kUrlHtml = "http://e.example/?a=1&amp;b=&#39;2&#39;&quot;&gt;&lt;x&gt;";
const std::string kTitle = "It's <b>bold</b> &amp; 100%s";
const std::string kTitleHtml = "It&#39;s &lt;b&gt;bold&lt;/b&gt; &amp;amp; 100%s";

BmStore hostile_store() {
  BmStore s;
  s.section_add(kSectionTitle);
  s.url_add(0, kUrl, kTitle);
  return s;
}

TEST(Escaping, BookmarksPage) {
  const BmStore store = hostile_store();
  ListingBuffers buf;
  RecordingConnection c;
  ASSERT_EQ(send_bookmarks_page(store, buf, c), 0);
  const Records expected = {
      main_header,
      main_sections_start,
      main_link_row(0, kSectionHtml),
      main_sections_end,
      main_column_break,
      // Escaped before the spaces become "&nbsp;", so those stay markup.
      heading_row(0, "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&nbsp;&amp;&nbsp;&quot;co&quot;"),
      main_url_line(kUrlHtml, kTitleHtml),
      main_section_end,
      main_footer,
  };
  EXPECT_EQ(c.records(), expected);
}

TEST(Escaping, ModifyPage) {
  const BmStore store = hostile_store();
  ListingBuffers buf;
  RecordingConnection c;
  ASSERT_EQ(send_modify_page(store, buf, c), 0);
  const Records r = c.records();
  ASSERT_EQ(r.size(), 9u);
  EXPECT_EQ(r[2], modify_link_row(0, kSectionHtml));
  EXPECT_EQ(r[5], heading_row(0, "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&nbsp;&amp;&nbsp;&quot;co&quot;"));
  EXPECT_EQ(r[6], modify_url_line(1, kUrlHtml, kTitleHtml));
}

// A page remembers which texts needed no escaping, so that the next page
// copies them: every later page must still escape the others, and a new
// title must be looked at afresh.
TEST(Escaping, EveryPageAlikeAndANewTitleLookedAtAfresh) {
  BmStore store = hostile_store();
  store.url_add(0, "http://plain.example/", "Plain");
  auto page = [&store] {
    ListingBuffers buf;
    RecordingConnection c;
    EXPECT_EQ(send_bookmarks_page(store, buf, c), 0);
    return c.records();
  };
  const Records first = page();
  EXPECT_EQ(first[6], main_url_line(kUrlHtml, kTitleHtml));
  EXPECT_EQ(first[7], main_url_line("http://plain.example/", "Plain"));
  EXPECT_EQ(page(), first);
  EXPECT_EQ(page(), first);

  store.url_set_title(2, kTitle);
  store.url_set_title(1, "Now plain");
  Records after = page();
  EXPECT_EQ(after[6], main_url_line(kUrlHtml, "Now plain"));
  EXPECT_EQ(after[7], main_url_line("http://plain.example/", kTitleHtml));
  EXPECT_EQ(page(), after);
}

TEST(Escaping, UpdatePageFieldsHoldTheEscapedTitles) {
  const BmStore store = hostile_store();
  EditState edit;
  std::string buf;
  keep_update_query(edit, "vyr:/bm/modify?operation=modify&s0=on&url1=on");
  RecordingConnection c;
  ASSERT_EQ(send_update_page(store, edit, buf, c), 0);
  const Records r = c.records();
  ASSERT_EQ(r.size(), 10u);
  EXPECT_EQ(r[3], update_section_line(0, kSectionHtml));
  EXPECT_EQ(r[7], update_url_line(1, kTitleHtml, kUrlHtml));
}

// What a browser does with an attribute value or a text: each character
// reference stands for its character.
std::string decode_references(const std::string& html) {
  const std::pair<std::string, char> refs[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string out;
  for (size_t i = 0; i < html.size();) {
    bool matched = false;
    for (const auto& [ref, ch] : refs) {
      if (html.compare(i, ref.size(), ref) == 0) {
        out.push_back(ch);
        i += ref.size();
        matched = true;
        break;
      }
    }
    if (!matched) out.push_back(html[i++]);
  }
  return out;
}

// The value of every text field of an update page, as a browser reads it: up
// to the quote that ends it, its character references decoded.
std::vector<std::string> field_values(const Records& page) {
  std::string html;
  for (const std::string& r : page) html += r;
  std::vector<std::string> values;
  const std::string open = "size='64'\n        value='";
  for (size_t at = html.find(open); at != std::string::npos; at = html.find(open, at)) {
    at += open.size();
    const size_t end = html.find('\'', at);
    const std::string raw = html.substr(at, end - at);
    // Nothing in a value may open a tag or hide its real end.
    EXPECT_EQ(raw.find_first_of("\"<>"), std::string::npos) << raw;
    values.push_back(decode_references(raw));
    at = end;
  }
  return values;
}

TEST(Escaping, ATitleComesBackFromTheUpdateFormUnchanged) {
  const char* titles[] = {"plain", "It's", "'", "a&amp;b", "&#39;", "<>\"'&", "  two  spaces ", "%s %d %%", ""};
  for (const char* title : titles) {
    SCOPED_TRACE(title);
    BmStore store;
    store.section_add(title);
    store.url_add(0, "http://t.example/", title);
    EditState edit;
    keep_update_query(edit, "vyr:/bm/modify?operation=modify&s0=on&url1=on");
    std::string buf;
    RecordingConnection c;
    ASSERT_EQ(send_update_page(store, edit, buf, c), 0);
    EXPECT_EQ(field_values(c.records()), (std::vector<std::string>{title, title}));
  }
}

}  // namespace
