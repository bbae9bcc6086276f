// Whole edits as a browser makes them: ask for the modify page, submit its
// form with the check boxes the page offers, follow the reload, submit the
// follow-up form, and read the saved file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "edit_fixture.h"
#include "commands/handle_tag.h"

namespace {
using enum TagResult;

constexpr const char* kModify = "vyr:/bm/modify";

class EditCycle : public ::testing::Test {
 protected:
  EditCycle() {
    store.bm_path = dir.path() + "/bm.txt";
    std::ofstream(store.bm_path) << kFilled;
  }

  // One open_url tag; what came back, one string per send call.
  std::vector<std::string> open(const std::string& url, TagResult want = TAG_CLOSE) {
    Conn conn;
    const std::string tag = "<vyr cmd='open_url' url='" + url + "'>";
    EXPECT_EQ(handle_tag(session, conn.server(), tag), want)
        << url;
    return conn.records();
  }

  // The page the browser shows for "vyr:/bm/modify".
  std::string page() {
    const auto sent = open(kModify);
    EXPECT_GE(sent.size(), 2u);
    std::string html;
    for (size_t i = 2; i < sent.size(); ++i) html += sent[i];
    return html;
  }

  // Submits the modify page with `op` chosen and the named boxes marked, in
  // the order the page holds them, as the browser sends the form.
  void submit_modify(const std::string& html, const std::string& op,
                     std::vector<std::string> boxes) {
    std::vector<std::pair<size_t, std::string>> at;
    for (const std::string& b : boxes) {
      const size_t pos = html.find("name='" + b + "'");
      ASSERT_NE(pos, std::string::npos) << b << " is not on the page";
      at.emplace_back(pos, b);
    }
    std::sort(at.begin(), at.end());
    std::string url = std::string(kModify) + "?operation=" + op + "&submit=submit.";
    for (const auto& [pos, b] : at) url += "&" + b + "=on";
    expect_reload(url);
  }

  void expect_reload(const std::string& url) {
    EXPECT_EQ(open(url), std::vector<std::string>{reload_tag}) << url;
  }

  std::string saved() const { return read_file(store.bm_path); }

  // The file changed by another program while the browser shows a page.
  void edit_by_hand(const std::string& text) {
    std::ofstream(store.bm_path, std::ios::trunc) << text;
    std::filesystem::last_write_time(
        store.bm_path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
  }

  TempDir dir;
  BmStore store;
  EditState edit;
  PageBuffers bufs;
  Session session{store, edit, bufs, posix_file_ops()};
};

// The check box in front of the link to `href` (a URL row) or of the link
// text `title` (a section's index row).
std::string box_before(const std::string& html, const std::string& anchor) {
  const size_t at = html.find(anchor);
  EXPECT_NE(at, std::string::npos) << anchor;
  if (at == std::string::npos) return {};
  const size_t name = html.rfind("name='", at) + 6;
  return html.substr(name, html.find('\'', name) - name);
}
std::string url_box(const std::string& html, const std::string& href) {
  return box_before(html, "<a href='" + href + "'>");
}
std::string section_box(const std::string& html, const std::string& title) {
  return box_before(html, "'>" + title + "</a></b>");
}

TEST_F(EditCycle, DeleteSectionWithItsUrlsAndAnotherUrl) {
  const std::string html = page();
  submit_modify(html, "delete", {section_box(html, "News"), url_box(html, "http://c/")});
  EXPECT_EQ(saved(), ":s0: Unclassified\n:s1: Tech\ns0 http://a/ A\ns0 http://e/ E\n");
  // The next page shows the result and offers the new keys.
  const std::string after = page();
  EXPECT_EQ(after.find("http://b/"), std::string::npos);
  EXPECT_EQ(section_box(after, "Tech"), "s1");
}

TEST_F(EditCycle, MoveUrls) {
  const std::string html = page();
  submit_modify(html, "move",
                {url_box(html, "http://a/"), section_box(html, "Tech"), url_box(html, "http://d/")});
  EXPECT_EQ(saved(),
            ":s0: Unclassified\n:s1: News\n:s2: Tech\n"
            "s0 http://e/ E\ns1 http://b/ B\ns2 http://a/ A\ns2 http://d/ D\ns2 http://c/ C\n");
}

TEST_F(EditCycle, RefusalReachesTheStatusLine) {
  const std::string html = page();
  const std::string url = std::string(kModify) + "?operation=move&submit=submit.&" +
                          section_box(html, "News") + "=on";
  EXPECT_EQ(open(url), std::vector<std::string>{status_tag("Move: can not move a section (yet).")});
  EXPECT_EQ(saved(), kFilled);
}

TEST_F(EditCycle, ModifyThenModify2) {
  const std::string html = page();
  submit_modify(html, "modify", {section_box(html, "Tech"), url_box(html, "http://b/")});
  const std::string form = page();
  ASSERT_NE(form.find("value='modify2'"), std::string::npos) << "the update page is due";
  // The form holds a title field for each mark; the browser sends them all,
  // edited or not, between the hidden operation field and the submit button.
  const std::string sec_field = box_before(form, "value='Tech'");
  const std::string url_field = box_before(form, "value='B'");
  expect_reload(std::string(kModify) + "?operation=modify2&" + sec_field + "=Tech+%26+Science&" +
                url_field + "=Bee%0D%0Aline&submit=submit.");
  EXPECT_EQ(saved(),
            ":s0: Unclassified\n:s1: News\n:s2: Tech & Science\n"
            "s0 http://a/ A\ns0 http://e/ E\ns1 http://b/ Bee line\ns1 http://d/ D\n"
            "s2 http://c/ C\n");
  EXPECT_NE(page().find("name='operation'"), std::string::npos) << "the modify page again";
}

TEST_F(EditCycle, AddSecThenAddSection) {
  submit_modify(page(), "add_sec", {});
  const std::string form = page();
  ASSERT_NE(form.find("value='add_section'"), std::string::npos) << "the add-section page is due";
  expect_reload(std::string(kModify) + "?operation=add_section&title=Read+later&submit=submit.");
  EXPECT_EQ(saved(),
            ":s0: Unclassified\n:s1: News\n:s2: Tech\n:s3: Read later\n"
            "s0 http://a/ A\ns0 http://e/ E\ns1 http://b/ B\ns1 http://d/ D\ns2 http://c/ C\n");
}

TEST_F(EditCycle, AddUrlIntoTheMarkedSection) {
  const std::string html = page();
  submit_modify(html, "add_url", {section_box(html, "News")});
  const std::string form = page();
  ASSERT_NE(form.find("value='add_url2'"), std::string::npos) << "the add-URL page is due";
  expect_reload(std::string(kModify) +
                "?operation=add_url2&title=A+page&url=http%3A%2F%2Fn%2F%3Fq%3D1&submit=submit.");
  EXPECT_EQ(saved(),
            ":s0: Unclassified\n:s1: News\n:s2: Tech\n"
            "s0 http://a/ A\ns0 http://e/ E\ns1 http://b/ B\ns1 http://d/ D\n"
            "s1 http://n/?q=1 A page\ns2 http://c/ C\n");
}

TEST_F(EditCycle, AddUrlWithoutAMarkGoesToTheFirstSection) {
  submit_modify(page(), "add_url", {});
  ASSERT_NE(page().find("value='add_url2'"), std::string::npos);
  expect_reload(std::string(kModify) + "?operation=add_url2&title=T&url=http%3A%2F%2Ft%2F&submit=submit.");
  EXPECT_EQ(saved(),
            ":s0: Unclassified\n:s1: News\n:s2: Tech\n"
            "s0 http://a/ A\ns0 http://e/ E\ns0 http://t/ T\ns1 http://b/ B\ns1 http://d/ D\n"
            "s2 http://c/ C\n");
}

// Tech (key 2) is removed from the file while the page still offers it.
constexpr const char* kWithoutTech =
    ":s0: Unclassified\n:s1: News\ns0 http://a/ A\ns1 http://b/ B\n";

TEST_F(EditCycle, MoveIntoASectionRemovedByHandChangesNothing) {
  const std::string html = page();
  edit_by_hand(kWithoutTech);
  const std::string url = std::string(kModify) + "?operation=move&submit=submit.&" +
                          section_box(html, "Tech") + "=on&" + url_box(html, "http://a/") + "=on";
  EXPECT_EQ(open(url),
            std::vector<std::string>{status_tag("Move: the target section no longer exists!")});
  EXPECT_EQ(saved(), kWithoutTech);
}

TEST_F(EditCycle, AddUrlIntoASectionRemovedByHandIsKept) {
  const std::string html = page();
  submit_modify(html, "add_url", {section_box(html, "Tech")});
  ASSERT_NE(page().find("value='add_url2'"), std::string::npos);
  edit_by_hand(kWithoutTech);
  expect_reload(std::string(kModify) + "?operation=add_url2&title=T&url=http%3A%2F%2Ft%2F&submit=submit.");
  EXPECT_EQ(saved(), ":s0: Unclassified\n:s1: News\ns0 http://a/ A\ns0 http://t/ T\ns1 http://b/ B\n");
}

}  // namespace
