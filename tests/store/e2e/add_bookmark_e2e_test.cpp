// Bookmarks added through the real server, on a fresh account, are in the
// file in order and survive a restart.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "server_process.h"

namespace {
using e2e::ServerOptions;
using e2e::ServerProcess;

constexpr std::string_view kAdded = "<vyr cmd='send_status_message' msg='Added bookmark!'>";

// Returns the server's whole reply, so a test can compare it with kAdded exactly.
std::string add(const std::string& url, const std::string& title) {
  return e2e::exchange("<vyr cmd='add_bookmark' url='" + url + "' title='" + title + "'>");
}

TEST(AddBookmarkE2e, FreshAccountKeepsEveryBookmarkAcrossARestart) {
  ServerProcess server;
  ASSERT_TRUE(server.start()) << server.stderr_text();
  EXPECT_EQ(add("http://one.example/", "One"), kAdded);
  EXPECT_EQ(add("http://two.example/a b", ""), kAdded);
  EXPECT_EQ(add("http://three.example/", "Three\nlines"), kAdded);
  // A space separates the URL from the title in the file, so the one inside the URL is stored as
  // %20. An empty title becomes (Untitled), and a line feed in a title becomes a space to keep one
  // bookmark on one line.
  const std::string first = ":s0: Unclassified\ns0 http://one.example/ One\n"
                            "s0 http://two.example/a%20b (Untitled)\ns0 http://three.example/ Three lines\n";
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt"), first);
  struct stat st {};
  ASSERT_EQ(stat(server.home_path(".morvu").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(server.stop(), 15);

  // The same object starts again on the same home directory. The new process has nothing in
  // memory, so the fourth add keeps the first three only if it loads the file before saving.
  ASSERT_TRUE(server.start()) << server.stderr_text();
  EXPECT_EQ(add("http://four.example/", "Four"), kAdded);
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt"), first + "s0 http://four.example/ Four\n");
  const std::string page = e2e::exchange("<vyr cmd='open_url' url='http://x/'>");
  const size_t one = page.find("http://one.example/"), four = page.find("http://four.example/");
  // Both must be found before the order means anything: npos is the largest value, so a missing
  // fourth URL would still pass the comparison.
  EXPECT_NE(one, std::string::npos);
  EXPECT_NE(four, std::string::npos);
  EXPECT_LT(one, four);
  EXPECT_EQ(server.stop(), 15);
}

TEST(AddBookmarkE2e, OldBookmarksAreConvertedBeforeTheFirstAdd) {
  ServerOptions options;
  // Only the old file exists at the start. An add that saved first would create bm.txt, and the
  // conversion never replaces that file.
  options.files = {{".morvu/bookmarks.html", "<ul>\n<li><A HREF=\"http://old/\">Old one</A>\n</ul>\n"}};
  ServerProcess server(options);
  ASSERT_TRUE(server.start()) << server.stderr_text();
  EXPECT_EQ(add("http://new/", "New"), kAdded);
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt"),
            ":s0: Unclassified\ns0 http://old/ Old one\ns0 http://new/ New\n");
  EXPECT_EQ(server.stop(), 15);
  EXPECT_EQ(server.stderr_text(), "");
}
}  // namespace
