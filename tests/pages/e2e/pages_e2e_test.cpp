// The pages as the real server sends them for a bookmarks file.
#include <gtest/gtest.h>
#include <unistd.h>

#include "../expected_rows.h"
#include "pages/fragments.h"
#include "server_process.h"

namespace {

// URL keys follow the order of the URL lines, whatever their section: a1 gets 1, z.example 2, the
// orphan 3 and a2 4. No line defines section 5, so the orphan takes a key but appears on neither
// page.
const std::string kFile =
    ":s0: Zeta news\n"
    ":s1: Alpha\n"
    "s1 http://a1.example/ A one\n"
    "s0 http://z.example/?a=1&b=2 It's <b>bold</b>\n"
    "s5 http://orphan.example/ Orphan\n"
    "s1 http://a2.example/ A two\n";

// A stream keeps no record boundaries, so the expected records are run together and compared with
// the answer as one string.
std::string joined(const Records& records) {
  std::string out;
  for (const std::string& r : records) out += r;
  return out;
}

e2e::ServerOptions with_file(const std::string& file = kFile) {
  e2e::ServerOptions options;
  options.files = {{".morvu/bm.txt", file}};
  return options;
}

// The URL goes between single quotes as it stands, so it must not hold one itself; an apostrophe
// has to come as %27.
std::string open_url(const std::string& url) { return e2e::exchange("<vyr cmd='open_url' url='" + url + "'>"); }

// An accepted edit request is answered with this tag instead of a page; the form or page that
// follows comes with the next request for the modify URL.
const std::string kReload = "<vyr cmd='reload_request' url='vyr:/bm/modify'>";
// The modify page, the add form and the update form all begin with this, so only what comes after
// it tells them apart.
const std::string kModifyStart = start_tag("vyr:/bm/modify") + kContentHeader;

TEST(PagesE2e, AnyOtherUrlGetsTheBookmarksPage) {
  e2e::ServerProcess server(with_file());
  ASSERT_TRUE(server.start()) << server.stderr_text();
  const std::string answer = open_url("vyr:/bm/");
  // Sections come in key order, not by title, and spaces turn into "&nbsp;" in the headings but
  // not in the link rows.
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
  // A server that died after its last byte would still have given the right answer.
  EXPECT_TRUE(server.running());
}

TEST(PagesE2e, ModifyUrlGetsTheModifyPage) {
  e2e::ServerProcess server(with_file());
  ASSERT_TRUE(server.start()) << server.stderr_text();
  const std::string answer = open_url("vyr:/bm/modify");
  // The generation can't be known beforehand, so it is taken from the answer itself: the
  // comparison covers the text around it, not its value. The keys 2, 1, 4 show the gap the orphan
  // leaves.
  EXPECT_EQ(answer, joined({
                        start_tag("vyr:/bm/modify"),
                        kContentHeader,
                        with_generation(modify_header, generation_in(answer)),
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


TEST(PagesE2e, AFollowUpFormIsDueOnceAcrossOtherRequests) {
  e2e::ServerProcess server(with_file());
  ASSERT_TRUE(server.start()) << server.stderr_text();
  ASSERT_EQ(open_url("vyr:/bm/modify?operation=add_sec&submit=submit."), kReload);
  EXPECT_TRUE(open_url("vyr:/bm/").starts_with(start_tag("vyr:/bm/") + kContentHeader + main_header));
  // Any answer will do: the request is here only to come between the edit and its form.
  EXPECT_NE(e2e::exchange("<vyr cmd='add_bookmark' url='http://new.example/' title='New'>"), "");
  // A chat keeps the connection open; the page request on it closes it.
  const int fd = e2e::connect_server();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(e2e::send_all(fd, "<vyr cmd='chat' msg='Hello'>"));
  // The expected tag is exactly 33 bytes long. Reading by count is needed because the connection
  // stays open and gives no end to wait for.
  EXPECT_EQ(e2e::read_bytes(fd, 33), "<vyr cmd='chat' msg='Hi browser'>");
  ASSERT_TRUE(e2e::send_all(fd, "<vyr cmd='open_url' url='vyr:/bm/modify'>"));
  EXPECT_EQ(e2e::read_until_close(fd), kModifyStart + add_section_page);
  close(fd);
  // The form was used up by the request before, so the same URL now gives the ordinary page.
  const std::string modify = open_url("vyr:/bm/modify");
  EXPECT_TRUE(modify.starts_with(kModifyStart + with_generation(modify_header, generation_in(modify))));
  EXPECT_TRUE(server.running());
}

TEST(PagesE2e, ATitleComesBackFromTheUpdateFormAsItWas) {
  // A file with a URL line of no section is not saved over.
  std::string filed = kFile;
  filed.erase(filed.find("s5 "), filed.find("s1 http://a2") - filed.find("s5 "));
  e2e::ServerProcess server(with_file(filed));
  ASSERT_TRUE(server.start()) << server.stderr_text();
  ASSERT_EQ(open_url("vyr:/bm/modify?operation=modify&submit=submit.&url2=on"), kReload);
  const std::string update = open_url("vyr:/bm/modify");
  // No section was marked, so the form lists just the one URL.
  EXPECT_EQ(update,
            kModifyStart + joined({
                               update_header,
                               subtitle_row("Update&nbsp;titles:"),
                               update_list_start,
                               update_url_line(2, "It&#39;s &lt;b&gt;bold&lt;/b&gt;", "http://z.example/?a=1&amp;b=2"),
                               update_list_end,
                               with_generation(update_footer, generation_in(update)),
                           }));
  // What a browser submits after the user added " too" to the field.
  ASSERT_EQ(open_url("vyr:/bm/modify?operation=modify2&title2=It%27s+%3Cb%3Ebold%3C%2Fb%3E+too&submit=submit."),
            kReload);
  // The file holds the decoded title as plain text; escaping happens only when a page is built, as
  // the next check shows.
  EXPECT_NE(server.read_home_file(".morvu/bm.txt").find("s0 http://z.example/?a=1&b=2 It's <b>bold</b> too\n"),
            std::string::npos);
  EXPECT_NE(open_url("vyr:/bm/").find(main_url_line("http://z.example/?a=1&amp;b=2",
                                                    "It&#39;s &lt;b&gt;bold&lt;/b&gt; too")),
            std::string::npos);
}

}  // namespace
