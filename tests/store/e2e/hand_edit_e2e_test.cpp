// A bookmarks file edited by hand while the server runs: a URL line left
// naming no section line is never dropped by a save.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "server_process.h"

namespace {
constexpr std::string_view kAdded = "<vyr cmd='send_status_message' msg='Added bookmark!'>";
constexpr std::string_view kNotSaved = "<vyr cmd='send_status_message' msg='Could not save bookmark!'>";
// The plural answers a change made through the modify page; a refused add_bookmark gets the
// singular above.
constexpr std::string_view kEditNotSaved = "<vyr cmd='send_status_message' msg='Could not save bookmarks!'>";

std::string add(const std::string& url) {
  return e2e::exchange("<vyr cmd='add_bookmark' url='" + url + "' title='T'>");
}
std::string open_url(const std::string& url) { return e2e::exchange("<vyr cmd='open_url' url='" + url + "'>"); }

// The check-box name in front of `anchor` on the page.
std::string box_before(const std::string& page, const std::string& anchor) {
  // Finds the anchor, then searches backwards for the nearest name=' before it, skips those 6
  // characters and takes the text up to the closing quote. If the anchor is absent, the returned
  // text says so and shows up in the request built from it.
  const size_t at = page.find(anchor);
  if (at == std::string::npos) return "<" + anchor + " not on the page>";
  const size_t name = page.rfind("name='", at) + 6;
  return page.substr(name, page.find('\'', name) - name);
}

TEST(HandEditE2e, AUrlLineOfNoSectionBlocksEverySaveUntilItIsMended) {
  e2e::ServerOptions options;
  options.files = {{".morvu/bm.txt",
                    ":s0: Work\n:s1: Home\n:s2: Fun\ns0 http://w/ W\ns1 http://h/ H\ns2 http://f/ F\n"}};
  e2e::ServerProcess server(options);
  ASSERT_TRUE(server.start()) << server.stderr_text();
  // Makes the server read the file before it is edited, so the edit below meets bookmarks that are
  // already in memory.
  ASSERT_NE(open_url("vyr:/bm/").find("http://f/"), std::string::npos);

  // ":s1: Home" deleted: the Home URL now files under Fun, and Fun's under none.
  const std::string edited = ":s0: Work\n:s2: Fun\ns0 http://w/ W\ns1 http://h/ H\ns2 http://f/ F\n";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the next request is sent.
  std::ofstream(server.home_path(".morvu/bm.txt"), std::ios::trunc) << edited;
  const std::string page = open_url("vyr:/bm/modify");
  EXPECT_EQ(page.find("http://f/"), std::string::npos);
  const std::string w = box_before(page, "<a href='http://w/'>");
  // The box ticked is that of the Work URL, whose own section is intact: a single stray line
  // elsewhere in the file is enough to refuse the deletion.
  EXPECT_EQ(open_url("vyr:/bm/modify?operation=delete&submit=submit.&" + w + "=on"), kEditNotSaved);
  EXPECT_EQ(add("http://new/"), kNotSaved);
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt"), edited);
  // The report counts lines from 1: two section lines and then three URL lines make the s2 line
  // the fifth. Sections count by position, so with two left only s0 and s1 name one.
  const std::string why = "[save]: " + server.home_path(".morvu/bm.txt") +
                          ":5: this URL line's number names no section line; the file is not saved over until "
                          "it is mended\n";
  EXPECT_NE(server.stderr_text().find(why), std::string::npos) << server.stderr_text();

  // Mended, saves go on.
  const std::string mended = ":s0: Work\n:s1: Fun\ns0 http://w/ W\ns1 http://h/ H\ns1 http://f/ F\n";
  std::ofstream(server.home_path(".morvu/bm.txt"), std::ios::trunc) << mended;
  EXPECT_EQ(add("http://new/"), kAdded);
  // The new URL joins section 0 after the one already there, and both s1 lines stay under Fun.
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt"),
            ":s0: Work\n:s1: Fun\ns0 http://w/ W\ns0 http://new/ T\ns1 http://h/ H\ns1 http://f/ F\n");
  EXPECT_EQ(server.stop(), 15);
}

// Unlike a number beyond the existing sections, which blocks saving, a file without any section
// line gets one made for it: s0 names nothing when read, yet the add succeeds and the old URL is
// kept ahead of the new one.
TEST(HandEditE2e, UrlLinesWithNoSectionLineAtAllGoToUnclassified) {
  e2e::ServerOptions options;
  options.files = {{".morvu/bm.txt", "s0 http://a/ A\n"}};
  e2e::ServerProcess server(options);
  ASSERT_TRUE(server.start()) << server.stderr_text();
  EXPECT_EQ(add("http://new/"), kAdded);
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt"), ":s0: Unclassified\ns0 http://a/ A\ns0 http://new/ T\n");
  EXPECT_EQ(server.stop(), 15);
}
}  // namespace
