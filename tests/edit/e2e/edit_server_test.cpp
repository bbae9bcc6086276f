// Edits through the real server: the browser's side of a modify page, its
// submissions and the reloads, checked in the bookmarks file on disk.
#include <gtest/gtest.h>

#include <string>

#include "server_process.h"

namespace {

const std::string kFile =
    ":s0: Unclassified\n:s1: News\n"
    "s0 http://a/ A\ns1 http://b/ B\ns1 http://c/ C\n";
const std::string kReload = "<vyr cmd='reload_request' url='vyr:/bm/modify'>";

std::string open_url(const std::string& url) {
  return e2e::exchange("<vyr cmd='open_url' url='" + url + "'>");
}

// The check-box name in front of `anchor` on the page.
std::string box_before(const std::string& page, const std::string& anchor) {
  const size_t at = page.find(anchor);
  if (at == std::string::npos) return "<" + anchor + " not on the page>";
  const size_t name = page.rfind("name='", at) + 6;
  return page.substr(name, page.find('\'', name) - name);
}

class EditE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::ServerOptions options;
    options.files = {{".morvu/bm.txt", kFile}};
    server.emplace(options);
    ASSERT_TRUE(server->start()) << server->stderr_text();
  }
  std::string file() const { return server->read_home_file(".morvu/bm.txt"); }
  std::optional<e2e::ServerProcess> server;
};

TEST_F(EditE2e, DeleteAndAddUrlCyclesAreSaved) {
  std::string page = open_url("vyr:/bm/modify");
  const std::string news = box_before(page, ">News</a>");
  const std::string a = box_before(page, "<a href='http://a/'>");
  EXPECT_EQ(open_url("vyr:/bm/modify?operation=delete&submit=submit.&" + a + "=on"), kReload);
  EXPECT_EQ(file(), ":s0: Unclassified\n:s1: News\ns1 http://b/ B\ns1 http://c/ C\n");

  page = open_url("vyr:/bm/modify");
  EXPECT_EQ(open_url("vyr:/bm/modify?operation=add_url&submit=submit.&" + news + "=on"), kReload);
  EXPECT_NE(open_url("vyr:/bm/modify").find("value='add_url2'"), std::string::npos);
  EXPECT_EQ(open_url("vyr:/bm/modify?operation=add_url2&title=New+one&url=http%3A%2F%2Fn%2F"
                     "&submit=submit."),
            kReload);
  EXPECT_EQ(file(),
            ":s0: Unclassified\n:s1: News\ns1 http://b/ B\ns1 http://c/ C\ns1 http://n/ New one\n");
  EXPECT_TRUE(server->running());
}

TEST_F(EditE2e, RefusalGoesToTheStatusLineAndTheServerGoesOn) {
  EXPECT_EQ(open_url("vyr:/bm/modify?operation=none&submit=submit."),
            "<vyr cmd='send_status_message' msg='No operation, just do nothing!'>");
  EXPECT_EQ(file(), kFile);
  EXPECT_TRUE(server->running());
}

// Every operation that can lack a field it needs, as a hand-made or stale
// form would send it.
TEST_F(EditE2e, FormMissingAFieldIsRefusedAndTheServerGoesOn) {
  for (const char* query : {"operation=add_section&submit=submit.",
                            "operation=add_url2&url=http%3A%2F%2Fn%2F&submit=submit.",
                            "operation=add_url2&title=New&submit=submit.",
                            "operation=move&submit=submit.&s=on&url1=on"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(open_url(std::string("vyr:/bm/modify?") + query),
              "<vyr cmd='send_status_message' msg='Sorry, the form is missing a field!'>");
    EXPECT_EQ(file(), kFile);
    EXPECT_EQ(server->read_home_file(".morvu/bm.txt.bak"), "");
    EXPECT_EQ(open_url("http://x/").rfind("<vyr cmd='start_send_page' url='http://x/'>", 0), 0u);
  }
  EXPECT_TRUE(server->running());
}

}  // namespace
