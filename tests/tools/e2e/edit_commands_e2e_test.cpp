// shelfctl rm, mv, retitle and add --section as a user runs them: on a small
// file with duplicates, without a server and beside a running one.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "server_process.h"

#ifndef SHELFCTL_BINARY
#error "SHELFCTL_BINARY must name the shelfctl executable"
#endif

namespace {
using e2e::ServerOptions;
using e2e::ServerProcess;
using Result = e2e::ProgramResult;

// Two copies of one address, two sections of one title, and enough text
// that the file it replaces is kept as bm.txt.bak.
const std::string kSections = ":s0: Unclassified\n:s1: News\n:s2: Work\n:s3: Old\n:s4: Old\n";
// The line starts with s3, the number of the first section Old. The case that removes two sections
// cuts these characters off with substr(2) and puts the new number in front.
const std::string kLong = "s3 http://long.example/ A title long enough that the file it stands in, once it is replaced, is kept as bm.txt.bak\n";
// The cases cut pieces out of this text by the lengths of kSections and kLong, so it has to begin
// with the first and end with the second. The three strings must stay in this order, since the
// globals of one file are initialised from top to bottom.
const std::string kFile = kSections +
                          "s0 http://a.example/ A\n"
                          "s1 http://a.example/ A in News\n"
                          "s1 http://b.example/ B\n"
                          "s2 http://c.example/ C\n" +
                          kLong;

ServerOptions with_file(const std::string& text) {
  ServerOptions o;
  o.files = {{".morvu/bm.txt", text}};
  return o;
}

// Takes only the HOME from the object, so it works whether or not start() was called.
Result shelfctl(const ServerProcess& home, std::vector<std::string> args) {
  args.insert(args.begin(), SHELFCTL_BINARY);
  return e2e::run_program(args, home.home());
}

// One command line and its effect. As an empty `file` means unchanged, a case cannot expect an
// emptied file. An empty err_holds is found in any text, so such a row checks nothing on standard
// error.
struct Case {
  std::vector<std::string> args;
  int status;
  std::string file;  // bm.txt afterwards; empty: as it was
  std::string out;
  std::string err_holds = "";
};

// Status 1 is for a well-formed command that the file cannot satisfy, such as an unknown or
// ambiguous title or address, and status 2 for a command line that is wrong in itself. Either way
// the file stays untouched, even if another address of the same command would have matched.
TEST(EditCommandsE2e, EachCommandGivesTheExpectedFile) {
  // Sections are numbered without gaps: once News (1) and Work (2) are gone, the two named Old go
  // from 3 and 4 to 1 and 2, and the long line from s3 to s1. Bookmarks stand by section and keep
  // their earlier order inside it, so the two a.example copies moved to Work come before C, while
  // one added to Work comes after it. A new section goes to the end as s5.
  const Case cases[] = {
      {{"rm", "http://b.example/"}, 0,
       kSections + "s0 http://a.example/ A\ns1 http://a.example/ A in News\ns2 http://c.example/ C\n" + kLong,
       "removed http://b.example/ \"B\" from \"News\"\n"},
      {{"rm", "http://a.example/"}, 1, "", "",
       "shelfctl: 2 bookmarks have the address http://a.example/; name the section with --section, or take every "
       "copy with --all:\n  \"Unclassified\"\t\"A\"\n  \"News\"\t\"A in News\"\n"},
      {{"rm", "http://a.example/", "--all"}, 0,
       kSections + "s1 http://b.example/ B\ns2 http://c.example/ C\n" + kLong,
       "removed http://a.example/ \"A\" from \"Unclassified\"\nremoved http://a.example/ \"A in News\" from \"News\"\n"},
      {{"rm", "--section", "News", "http://a.example/"}, 0,
       kSections + "s0 http://a.example/ A\ns1 http://b.example/ B\ns2 http://c.example/ C\n" + kLong,
       "removed http://a.example/ \"A in News\" from \"News\"\n"},
      {{"rm", "--section", "News", "--section", "Work"}, 0,
       ":s0: Unclassified\n:s1: Old\n:s2: Old\ns0 http://a.example/ A\ns1" + kLong.substr(2),
       "removed the section \"News\" and its 2 bookmarks\nremoved the section \"Work\" and its 1 bookmark\n"},
      {{"rm", "--section", "Old"}, 1, "", "", "shelfctl: 2 sections are titled \"Old\""},
      {{"rm", "--section", "Nowhere"}, 1, "", "", "shelfctl: no section is titled \"Nowhere\"\n"},
      {{"rm", "http://b.example/", "http://nowhere.example/"}, 1, "", "",
       "shelfctl: no bookmark has the address http://nowhere.example/\n"},
      {{"rm", "http://c.example/", "--section", "News"}, 1, "", "",
       "no bookmark has the address http://c.example/ in the section \"News\""},
      {{"mv", "http://b.example/", "http://c.example/", "--to", "Later"}, 0,
       kSections + ":s5: Later\ns0 http://a.example/ A\ns1 http://a.example/ A in News\n" + kLong +
           "s5 http://b.example/ B\ns5 http://c.example/ C\n",
       "made the section \"Later\" at the end\nmoved http://b.example/ \"B\" from \"News\" to \"Later\"\n"
       "moved http://c.example/ \"C\" from \"Work\" to \"Later\"\n"},
      {{"mv", "http://a.example/", "--all", "--to", "Work"}, 0,
       kSections + "s1 http://b.example/ B\ns2 http://a.example/ A\ns2 http://a.example/ A in News\n"
                   "s2 http://c.example/ C\n" + kLong,
       "moved http://a.example/ \"A\" from \"Unclassified\" to \"Work\"\n"
       "moved http://a.example/ \"A in News\" from \"News\" to \"Work\"\n"},
      {{"mv", "http://a.example/", "--to", "Later"}, 1, "", "", "2 bookmarks have the address http://a.example/"},
      {{"mv", "http://c.example/", "--to", "Old"}, 1, "", "", "2 sections are titled \"Old\""},
      {{"retitle", "http://b.example/", "Bee"}, 0,
       kSections + "s0 http://a.example/ A\ns1 http://a.example/ A in News\ns1 http://b.example/ Bee\n"
                   "s2 http://c.example/ C\n" + kLong,
       "retitled http://b.example/ in \"News\" from \"B\" to \"Bee\"\n"},
      {{"retitle", "--section", "Work", "Jobs"}, 0,
       ":s0: Unclassified\n:s1: News\n:s2: Jobs\n:s3: Old\n:s4: Old\n" + kFile.substr(kSections.size()),
       "retitled the section \"Work\" as \"Jobs\"\n"},
      {{"retitle", "--section", "Old", "New"}, 1, "", "", "2 sections are titled \"Old\""},
      {{"retitle", "http://nowhere.example/", "X"}, 1, "", "", "no bookmark has the address http://nowhere.example/"},
      {{"add", "http://e.example/", "E", "--section", "Work"}, 0,
       kSections + kFile.substr(kSections.size(), kFile.size() - kSections.size() - kLong.size()) +
           "s2 http://e.example/ E\n" + kLong,
       "added http://e.example/ \"E\" to \"Work\"\n"},
      {{"add", "--section", "Fresh", "http://e.example/"}, 0,
       kSections + ":s5: Fresh\n" + kFile.substr(kSections.size()) + "s5 http://e.example/ (Untitled)\n",
       "made the section \"Fresh\" at the end\nadded http://e.example/ \"(Untitled)\" to \"Fresh\"\n"},
  };
  // Wrong by their form, whatever the file holds. --section Old with --all is one of them, though
  // --section Old alone is accepted and fails with 1 because two sections have that title.
  const std::vector<std::vector<std::string>> usage_errors = {
      {"rm"}, {"rm", "--all"}, {"rm", "--section", "Old", "--all"}, {"rm", "x", "--section", "News", "--section", "Work"},
      {"rm", "x", "--to", "News"}, {"mv", "http://b.example/"}, {"mv", "--to", "News"}, {"retitle", "http://b.example/"},
      {"retitle", "a", "b", "c"}, {"add", "--section", "News"}, {"add", "x", "--section", "News", "--timeout", "1"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (const auto& args : usage_errors) all.push_back({args, 2, "", "", "shelfctl: "});
  for (const Case& c : all) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // A new HOME for each row keeps the changes of one command from the next. The server is never
    // started here.
    const ServerProcess home(with_file(kFile));
    const Result r = shelfctl(home, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.err_holds), std::string::npos) << r.err;
    // A change must leave the previous text, byte for byte, in bm.txt.bak. A refused command must
    // leave no backup to read.
    const bool changed = !c.file.empty();
    EXPECT_EQ(home.read_home_file(".morvu/bm.txt"), changed ? c.file : kFile);
    EXPECT_EQ(home.read_home_file(".morvu/bm.txt.bak"), changed ? kFile : "");
  }
}

// A file the loader cannot read whole is reported line by line and left
// alone: a save would drop those lines.
TEST(EditCommandsE2e, AFileWithLinesASaveWouldLoseIsNotChanged) {
  const std::string broken = ":s0: A\ns0 http://a.example/ A\n<<<<<<< HEAD\ns1 http://b.example/ B\n";
  const ServerProcess home(with_file(broken));
  // The command itself is in order, since the section A exists; it is refused for the state of the
  // file alone.
  const Result r = shelfctl(home, {"add", "http://c.example/", "--section", "A"});
  EXPECT_EQ(r.status, 1);
  const std::string path = home.home_path(".morvu/bm.txt");
  // rfind with position 0 can match at the very start and nowhere else, so this asks whether err
  // begins with the text. What follows is left open.
  EXPECT_EQ(r.err.rfind("shelfctl: " + path + ":3: cannot read this line: <<<<<<< HEAD\nshelfctl: " + path +
                            ":4: this URL line's number names no section line: s1 http://b.example/ B\n",
                        0),
            0u)
      << r.err;
  EXPECT_EQ(home.read_home_file(".morvu/bm.txt"), broken);
}

// A change made beside a running server: the server's next page shows it,
// a form it showed before is refused as stale, and the old file is kept.
TEST(EditCommandsE2e, ARunningServerShowsTheChangeAtItsNextRequest) {
  ServerProcess server(with_file(kFile));
  ASSERT_TRUE(server.start()) << server.stderr_text();
  // The form has to be fetched before the file changes, so that its generation is out of date when
  // it is sent back further down.
  const Result before = shelfctl(server, {"modify"});
  ASSERT_EQ(before.status, 0) << before.err;
  const std::string field = "<input type='hidden' name='generation' value='";
  const size_t at = before.out.find(field);
  ASSERT_NE(at, std::string::npos) << before.out;
  // The value is the 16 characters after the opening quote of the attribute.
  const std::string generation = before.out.substr(at + field.size(), 16);

  const Result moved = shelfctl(server, {"mv", "http://c.example/", "--to", "News"});
  EXPECT_EQ(moved.status, 0) << moved.err;
  EXPECT_EQ(moved.out, "moved http://c.example/ \"C\" from \"Work\" to \"News\"\n");
  const Result page = shelfctl(server, {"page"});
  const size_t news = page.out.find("&nbsp;News&nbsp;"), work = page.out.find("&nbsp;Work&nbsp;"), c = page.out.find("http://c.example/");
  ASSERT_NE(c, std::string::npos) << page.out;
  // A link that stands after the News heading and before the Work heading is listed under News, so
  // the server has read the changed file.
  EXPECT_TRUE(news < c && c < work) << page.out;
  const Result stale =
      shelfctl(server, {"modify", "operation=delete&generation=" + generation + "&submit=submit.&url3=on"});
  EXPECT_EQ(stale.out, "Sorry, the bookmarks have changed; reload the page!\n");
  // The backup still holds the text from before the move, so the refused delete saved nothing. It
  // is read before the add below, whose own save may replace it.
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt.bak"), kFile);

  // And the server's own add goes on from the changed file.
  EXPECT_EQ(shelfctl(server, {"add", "http://f.example/", "F"}).out, "Added bookmark!\n");
  const std::string file = server.read_home_file(".morvu/bm.txt");
  EXPECT_NE(file.find("s1 http://c.example/ C\n"), std::string::npos) << file;
  EXPECT_NE(file.find("s0 http://f.example/ F\n"), std::string::npos) << file;
  // 15 is the number of SIGTERM, the signal the server was sent.
  EXPECT_EQ(server.stop(SIGTERM), 15);
}

}  // namespace
