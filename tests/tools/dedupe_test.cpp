// shelfctl dedupe on a bookmarks file in a private directory, and the rule
// by which two addresses are the same.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/store_fixture.h"
#include "tools/shelfctl/commands.h"
#include "tools/shelfctl/health/same_address.h"

namespace {
// Checks which spellings of an address count as the same, then what dedupe does with a bookmarks
// file that holds such spellings. The first test compares the normal forms of pairs of addresses.
// The others write a file into a temporary home, run the command in-process and compare both the
// printed report and the file left behind.
TEST(SameAddress, SchemeHostDefaultPortAndEmptyPathOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // In "Example.com:/" the port is present but empty, which equals no port at all. The colons
  // inside "[::1]" belong to the host and must not be taken for the start of a port. An empty path
  // becomes "/" even when a query or fragment follows directly.
  const Case cases[] = {
      {"HTTP://Example.COM/Page", "http://example.com/Page", true},
      {"http://example.com:80/", "http://example.com/", true},
      {"https://example.com:443/a", "https://example.com/a", true},
      {"http://example.com", "http://example.com/", true},
      {"http://example.com?q=1", "http://example.com/?q=1", true},
      {"http://example.com#top", "http://example.com/#top", true},
      {"http://User:Pw@Example.com:/", "http://User:Pw@example.com/", true},
      {"http://[::1]:80/", "http://[::1]/", true},
      {"JavaScript:alert(1)", "javascript:alert(1)", true},
      // The path, the query, the fragment and the user's part keep their case.
      {"http://example.com/Page", "http://example.com/page", false},
      {"http://example.com/?Q=1", "http://example.com/?q=1", false},
      {"http://example.com/#top", "http://example.com/", false},
      {"http://example.com/#a", "http://example.com/#b", false},
      {"http://User@example.com/", "http://user@example.com/", false},
      // Only the scheme's own default port goes.
      {"http://example.com:443/", "http://example.com/", false},
      {"https://example.com:80/", "https://example.com/", false},
      {"http://example.com:8080/", "http://example.com/", false},
      {"http://example.com/", "https://example.com/", false},
      {"http://example.com/a/", "http://example.com/a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    // The exact normal form is not fixed here, only whether two addresses share one, so its
    // spelling may change as long as the pairs still agree.
    EXPECT_EQ(normal_address(c.a) == normal_address(c.b), c.same) << normal_address(c.a);
  }
}

struct Home {
  TempDir dir;
  // The folder has to exist before a test writes bm.txt into it.
  Home() { std::filesystem::create_directory(dir.file(".morvu")); }
  std::string bm() const { return dir.file(".morvu/bm.txt"); }
  int run(const std::vector<std::string>& args, CommandIo& io) {
    ShelfEnv env{posix_file_ops(), dir.path(), 1};
    return run_shelfctl(args, env, io);
  }
};

constexpr const char* kFile =
    ":s0: Tools\n"
    ":s1: Reading\n"
    "s0 http://a.example/ A first\n"
    "s0 http://b.example/x \n"
    "s1 HTTP://A.example:80/ A again, with a longer title\n"
    "s1 http://b.example/x#part With a fragment\n"
    "s1 http://b.example:80/x Short\n"
    "s1 http://b.example/x The longest title\n"
    "s1 http://c.example/ C\n";

TEST(Dedupe, KeepsTheFirstCopyAndAnUntitledOnesLongestTitle) {
  Home home;
  write_file(home.bm(), kFile);
  CommandIo io;
  ASSERT_EQ(home.run({"dedupe"}, io), kExitOk) << io.err;
  // The first a.example entry has a title, so it keeps "A first" although the copy's title is
  // longer. The first b.example entry has none, so it takes the longest among its copies, "The
  // longest title" over "Short". Duplicates are listed in file order under their section's title.
  EXPECT_EQ(io.out,
            "3 duplicates go:\n"
            "  Reading\tA again, with a longer title\tHTTP://A.example:80/\n"
            "  Reading\tShort\thttp://b.example:80/x\n"
            "  Reading\tThe longest title\thttp://b.example/x\n"
            "  (http://b.example/x keeps the title \"The longest title\")\n"
            "saved " + home.bm() + "\n");
  // The kept lines stay in their place and in their section; the only line that changes is the one
  // that gained a title.
  EXPECT_EQ(read_file(home.bm()),
            ":s0: Tools\n"
            ":s1: Reading\n"
            "s0 http://a.example/ A first\n"
            "s0 http://b.example/x The longest title\n"
            "s1 http://b.example/x#part With a fragment\n"
            "s1 http://c.example/ C\n");

  // A second run must find nothing, which shows that the saved file has no duplicates left by the
  // command's own rule.
  CommandIo again;
  ASSERT_EQ(home.run({"dedupe"}, again), kExitOk);
  EXPECT_EQ(again.out, "no duplicates; nothing to do\n");
}

TEST(Dedupe, DryRunOnlyLists) {
  Home home;
  write_file(home.bm(), kFile);
  CommandIo io;
  ASSERT_EQ(home.run({"dedupe", "--dry-run"}, io), kExitOk) << io.err;
  EXPECT_TRUE(io.out.starts_with("3 duplicates go:\n  Reading\tA again, with a longer title\tHTTP://A.example:80/\n"))
      << io.out;
  EXPECT_TRUE(io.out.ends_with("dry run: nothing changed\n")) << io.out;
  EXPECT_EQ(read_file(home.bm()), kFile);
  // The absence of a .bak file shows that the dry run stops before any step of saving, not merely
  // that it wrote the same text back.
  EXPECT_FALSE(exists(home.bm() + ".bak"));
}
}  // namespace
