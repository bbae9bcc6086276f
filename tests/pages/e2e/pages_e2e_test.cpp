// The pages as the real server sends them for a bookmarks file.
#include <gtest/gtest.h>

#include "../expected_rows.h"
#include "pages/fragments.h"
#include "server_process.h"

namespace {

const std::string kFile =
    ":s0: Zeta news\n"
    ":s1: Alpha\n"
    "s1 http://a1.example/ A one\n"
    "s0 http://z.example/?a=1&b=2 It's <b>bold</b>\n"
    "s5 http://orphan.example/ Orphan\n"
    "s1 http://a2.example/ A two\n";

std::string joined(const Records& records) {
  std::string out;
  for (const std::string& r : records) out += r;
  return out;
}

e2e::ServerOptions with_file() {
  e2e::ServerOptions options;
  options.files = {{".morvu/bm.txt", kFile}};
  return options;
}

TEST(PagesE2e, AnyOtherUrlGetsTheBookmarksPage) {
  e2e::ServerProcess server(with_file());
  ASSERT_TRUE(server.start()) << server.stderr_text();
  const std::string answer = e2e::exchange("<vyr cmd='open_url' url='vyr:/bm/'>");
  EXPECT_EQ(answer, joined({
                        start_tag("vyr:/bm/"),
                        kContentHeader,
                        main_header,
                        main_sections_start,
                        main_link_row(0, "Zeta news"),
                        main_link_row(1, "Alpha"),
                        main_sections_end,
                        main_column_break,
                        heading_row(0, "Zeta&nbsp;news"),
                        main_url_line("http://z.example/?a=1&amp;b=2", "It&#39;s &lt;b&gt;bold&lt;/b&gt;"),
                        main_section_end,
                        heading_row(1, "Alpha"),
                        main_url_line("http://a1.example/", "A one"),
                        main_url_line("http://a2.example/", "A two"),
                        main_section_end,
                        main_footer,
                    }));
  EXPECT_TRUE(server.running());
}

TEST(PagesE2e, ModifyUrlGetsTheModifyPage) {
  e2e::ServerProcess server(with_file());
  ASSERT_TRUE(server.start()) << server.stderr_text();
  const std::string answer = e2e::exchange("<vyr cmd='open_url' url='vyr:/bm/modify'>");
  EXPECT_EQ(answer, joined({
                        start_tag("vyr:/bm/modify"),
                        kContentHeader,
                        modify_header,
                        modify_sections_start,
                        modify_link_row(0, "Zeta news"),
                        modify_link_row(1, "Alpha"),
                        modify_sections_end,
                        modify_column_break,
                        heading_row(0, "Zeta&nbsp;news"),
                        modify_url_line(2, "http://z.example/?a=1&amp;b=2", "It&#39;s &lt;b&gt;bold&lt;/b&gt;"),
                        modify_section_end,
                        heading_row(1, "Alpha"),
                        modify_url_line(1, "http://a1.example/", "A one"),
                        modify_url_line(4, "http://a2.example/", "A two"),
                        modify_section_end,
                        modify_footer,
                    }));
  EXPECT_TRUE(server.running());
}

}  // namespace
