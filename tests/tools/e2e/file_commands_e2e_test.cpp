// shelfctl's file commands as a user runs them: import beside a running
// server, export opened in a real browser, a round trip into an empty
// account, and list and find on the installed-style binary.
#include <glib.h>
#include <gtest/gtest.h>
#include <gumbo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"
#include "server_process.h"
#include "tests/support/temp_dir.h"

#ifndef SHELFCTL_BINARY
#error "SHELFCTL_BINARY must name the shelfctl executable"
#endif

namespace {
using e2e::ServerOptions;
using e2e::ServerProcess;

using Result = e2e::ProgramResult;
using e2e::run_program;

Result shelfctl(std::vector<std::string> args, const std::string& home) {
  args.insert(args.begin(), SHELFCTL_BINARY);
  return run_program(args, home);
}

// Binary mode keeps CR and UTF-8 bytes as they are. A file that cannot be opened gives an empty
// string, not an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The unnamed stream is closed at the end of the statement, so the text is in the file before the
// next command starts. Directories are not created.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A private HOME for the commands that need no server.
class Home : public TempDir {
 public:
  // The base class has made its directory by the time this body runs. Without .morvu, write_file
  // could not create bm.txt in it.
  Home() { std::filesystem::create_directory(file(".morvu")); }
};

// What a browser exports: a folder on the bar with one nested, a bookmark
// outside any folder, attributes and entities of every kind, CRLF.
constexpr const char* kBrowserExport =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n"
    "<!-- This is an automatically generated file. -->\r\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\r\n"
    "<TITLE>Bookmarks</TITLE>\r\n<H1>Bookmarks</H1>\r\n<DL><p>\r\n"
    "    <DT><H3 ADD_DATE=\"1700000000\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks bar</H3>\r\n"
    "    <DL><p>\r\n"
    "        <DT><A HREF=\"https://imported.example/?a=1&amp;b=2\" ADD_DATE=\"1700000000\" ICON=\"data:x\">"
    "Imported &#39;one&#39;</A>\r\n"
    "        <DT><H3>Deep</H3>\r\n        <DL><p>\r\n"
    "            <DT><A HREF=\"https://deep.example/\">Caf\xc3\xa9 deep</A>\r\n"
    "            <DT><A HREF=\"javascript:alert(1)\">Bookmarklet</A>\r\n"
    "        </DL><p>\r\n"
    "    </DL><p>\r\n"
    "    <HR>\r\n"
    "    <dt><a href=\"https://loose.example/\" add_date=\"1\">Loose</a>\r\n"
    "</DL>";

// The server loads the file first, the import then changes it from outside, and the next request
// must show old and new together. At the end the server itself saves, which would drop the
// imported lines if it still worked from its earlier copy.
TEST(ShelfctlFilesE2e, ImportIsPickedUpByARunningServerAtItsNextRequest) {
  ServerOptions options;
  options.files = {{".morvu/bm.txt", ":s0: Unclassified\ns0 http://before.example/ Before\n"}};
  ServerProcess server(options);
  ASSERT_TRUE(server.start());
  // The server has loaded the file and holds it in memory.
  const std::string before = e2e::exchange("<vyr cmd='open_url' url='x'>");
  ASSERT_NE(before.find("http://before.example/"), std::string::npos) << before;

  write_file(server.home_path("export.html"), kBrowserExport);
  const Result imported = shelfctl({"import", server.home_path("export.html")}, server.home());
  EXPECT_EQ(imported.status, 0) << imported.err;
  // The two folders become the sections "Bookmarks bar" and "Bookmarks bar / Deep". Three links
  // are added, the loose one to the existing Unclassified, and the javascript: link is the URL
  // skipped.
  EXPECT_EQ(imported.out, "imported: 2 sections added, 3 URLs added, 0 duplicates left out, 1 URL skipped\n");

  const std::string page = e2e::exchange("<vyr cmd='open_url' url='x'>");
  // The page carries its text as HTML: & is &amp;, the apostrophe is &#39;, and spaces in a
  // section title are &nbsp;. In bm.txt the same values stand unescaped.
  for (const char* text : {"http://before.example/", "https://imported.example/?a=1&amp;b=2",
                           "Imported &#39;one&#39;", "https://deep.example/", "Bookmarks&nbsp;bar&nbsp;/&nbsp;Deep",
                           "https://loose.example/"})
    EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
  EXPECT_EQ(page.find("javascript:"), std::string::npos);

  // The server's next save keeps what the import added.
  EXPECT_EQ(e2e::exchange("<vyr cmd='add_bookmark' url='http://after.example/' title='After'>"),
            "<vyr cmd='send_status_message' msg='Added bookmark!'>");
  const std::string file = server.read_home_file(".morvu/bm.txt");
  // The new sections are numbered after the existing 0 in the order of the export, the bar as 1
  // and Deep as 2.
  for (const char* line : {"s0 http://after.example/ After\n", "s1 https://imported.example/?a=1&b=2 Imported 'one'\n",
                           "s2 https://deep.example/ Caf\xc3\xa9 deep\n", "s0 https://loose.example/ Loose\n"})
    EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
  EXPECT_EQ(server.stop(SIGTERM), 15);
}

// The text inside `node`, markup left out.
std::string text_in(const GumboNode* node) {
  // Gumbo has already decoded the entities, so these strings are plain text. White space between
  // tags is a node type of its own and counts as text; comments give nothing.
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) return node->v.text.text;
  if (node->type != GUMBO_NODE_ELEMENT) return "";
  std::string text;
  // The texts are joined in document order without a separator, so a link holding "x" and a bold
  // "y" gives "xy".
  for (unsigned i = 0; i < node->v.element.children.length; ++i)
    text += text_in(static_cast<const GumboNode*>(node->v.element.children.data[i]));
  return text;
}

// Every link of the page a browser made of `html`, as "url|title" lines, read
// off the document the browser built.
std::string links_in_dom(const std::string& dom) {
  std::string out;
  // The tree keeps pointers into the buffer of `dom`, which has to stay alive and unchanged until
  // the tree is destroyed.
  GumboOutput* doc = gumbo_parse_with_options(&kGumboDefaultOptions, dom.data(), dom.size());
  if (!doc) return "<no document>";
  std::vector<const GumboNode*> todo{doc->root};
  while (!todo.empty()) {
    const GumboNode* n = todo.back();
    todo.pop_back();
    if (n->type != GUMBO_NODE_ELEMENT) continue;
    const GumboVector& children = n->v.element.children;
    // Children are pushed last to first, so the first is popped next. This keeps the links in
    // document order, which the caller's comparison relies on.
    for (unsigned i = children.length; i-- > 0;) todo.push_back(static_cast<const GumboNode*>(children.data[i]));
    if (n->v.element.tag != GUMBO_TAG_A) continue;
    // An anchor without href is listed with an empty URL, not passed over, so it would show up as
    // a difference.
    const GumboAttribute* href = gumbo_get_attribute(&n->v.element.attributes, "href");
    out += std::string(href ? href->value : "") + "|" + text_in(n) + "\n";
  }
  // The href values and node texts belong to the tree; `out` holds copies of them by now.
  gumbo_destroy_output(&kGumboDefaultOptions, doc);
  return out;
}

// Covers what escaping can get wrong: quotes, ampersands, a title that literally contains "&amp;",
// markup in an address and a title, and characters beyond ASCII. Section 3 has no bookmarks, which
// shows whether an empty section survives.
constexpr const char* kStore =
    ":s0: Unclassified\n:s1: Tom & Jerry <3\n:s2: Caf\xc3\xa9\n:s3: Empty\n"
    "s0 http://a.example/?x=1&y=2 Quotes \" and ' and &amp;\n"
    "s1 http://b.example/<b> <b>not bold</b>\n"
    "s1 http://c.example/ \xe6\x97\xa5\xe6\x9c\xac\n"
    "s2 https://d.example/path#frag Plain\n";

// A real browser parses the exported page and dumps the document it built, and the links are read
// back from that dump. The title text "&amp;" has to be exported as "&amp;amp;" to come out whole,
// so escaping once too often or too seldom gives a different line.
TEST(ShelfctlFilesE2e, ExportOpensInChromiumWithEveryLinkAndTitle) {
  gchar* chromium = g_find_program_in_path("chromium");
  g_free(chromium);
  if (!chromium) GTEST_FAIL() << "chromium is missing; tools/install-deps.sh installs it";
  Home home;
  write_file(home.file(".morvu/bm.txt"), kStore);
  const std::string exported = home.file("bookmarks.html");
  const Result r = shelfctl({"export", exported}, home.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");

  // The profile lies in the temporary HOME, so the run neither reads nor changes a user's own.
  std::vector<std::string> browser = {"chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                      "--disable-background-networking", "--disable-component-update",
                                      "--disable-sync", "--user-data-dir=" + home.file("chromium-profile")};
  // Chromium refuses to start as root with its sandbox on.
  if (geteuid() == 0) browser.push_back("--no-sandbox");
  browser.push_back("--dump-dom");
  browser.push_back("file://" + exported);
  const Result dom = run_program(browser, home.path());
  ASSERT_EQ(dom.status, 0) << dom.err;
  // Compared as one string, so a missing, extra or reordered link fails just as a changed one
  // does.
  EXPECT_EQ(links_in_dom(dom.out),
            "http://a.example/?x=1&y=2|Quotes \" and ' and &amp;\n"
            "http://b.example/<b>|<b>not bold</b>\n"
            "http://c.example/|\xe6\x97\xa5\xe6\x9c\xac\n"
            "https://d.example/path#frag|Plain\n")
      << dom.out;
  // Headings are searched for in the raw dump, where & and < are escaped again. The section Empty
  // has no links, so the comparison above cannot show it.
  for (const char* heading : {"Unclassified", "Tom &amp; Jerry &lt;3", "Caf\xc3\xa9", "Empty"})
    EXPECT_NE(dom.out.find(heading), std::string::npos) << heading;
}

// The receiving account has no bookmark file, so Unclassified and the empty section count among
// the four added. The result must equal kStore byte for byte: numbers, order and characters all
// have to come through the HTML unchanged.
TEST(ShelfctlFilesE2e, ExportThenImportIntoAnEmptyAccountGivesTheSameBookmarks) {
  Home from;
  Home to;
  write_file(from.file(".morvu/bm.txt"), kStore);
  const Result exported = shelfctl({"export"}, from.path());
  ASSERT_EQ(exported.status, 0) << exported.err;
  write_file(to.file("in.html"), exported.out);
  const Result imported = shelfctl({"import", to.file("in.html")}, to.path());
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "imported: 4 sections added, 4 URLs added, 0 duplicates left out, 0 URLs skipped\n");
  EXPECT_EQ(read_file(to.file(".morvu/bm.txt")), kStore);
  EXPECT_EQ(shelfctl({"list"}, to.path()).out, shelfctl({"list"}, from.path()).out);
}

// Standard input and output as a shell script passes them on.
TEST(ShelfctlFilesE2e, ImportReadsStandardInputAndExportWritesThroughDevStdout) {
  Home from;
  Home to;
  // "Work / Projects" looks like the title an import gives to a nested folder, and it stands
  // before Work. It must come back as a single section in the same place.
  write_file(from.file(".morvu/bm.txt"), ":s0: Unclassified\n:s1: Work / Projects\n:s2: Work\n"
                                         "s0 http://a.example/ A\ns1 http://p.example/ P\ns2 http://w.example/ W\n");
  // sh takes the word after the script as $0, so the two homes are $1 and $2 and the program is
  // $3. The status of a pipeline is that of its last command, here the import.
  const Result piped = e2e::run_program(
      {"sh", "-c",
       "HOME=\"$1\" \"$3\" export /dev/stdout | HOME=\"$2\" \"$3\" import -", "sh", from.path(), to.path(),
       SHELFCTL_BINARY});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "imported: 3 sections added, 3 URLs added, 0 duplicates left out, 0 URLs skipped\n");
  EXPECT_EQ(read_file(to.file(".morvu/bm.txt")), read_file(from.file(".morvu/bm.txt")));

  struct Case {
    const char* name;
    std::string shell;  // what runs "$1 import -"
    std::string err;
  };
  // Neither input begins with the line that marks a bookmark file, so both are refused in the same
  // words; empty input does not pass as a file without bookmarks.
  const Case refused[] = {
      {"random bytes", "head -c 100000 /dev/urandom | \"$1\" import -",
       "shelfctl: standard input is not a bookmark file: it does not begin with <!DOCTYPE NETSCAPE-Bookmark-file-1> "
       "(--any-html takes the links of any HTML page)\n"},
      {"nothing at all", "\"$1\" import - </dev/null",
       "shelfctl: standard input is not a bookmark file: it does not begin with <!DOCTYPE NETSCAPE-Bookmark-file-1> "
       "(--any-html takes the links of any HTML page)\n"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    const Result r = e2e::run_program({"sh", "-c", c.shell, "sh", SHELFCTL_BINARY}, to.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(ShelfctlFilesE2e, AFileOverTwoGibibytesIsRefusedForItsSize) {
  Home home;
  const std::string big = home.file("big.html");
  // The opening line is valid, so the size is what is left to refuse the file for.
  write_file(big, "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n");
  // Sparse: the test takes no disk for it.
  std::filesystem::resize_file(big, (uintmax_t{2} << 30) + 1);
  const Result r = shelfctl({"import", big}, home.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "shelfctl: " + big + " is larger than 2 GiB; nothing was imported\n");
  // A refused import must not create a bookmark file, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(home.file(".morvu/bm.txt")));
}

TEST(ShelfctlFilesE2e, ListAndFindPrintLinesOrJson) {
  Home home;
  write_file(home.file(".morvu/bm.txt"), kStore);
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // "example" is in all four addresses and "bold" in one title, so a result needs every word,
  // found in the title or the address, with case ignored. --json is accepted before and after the
  // command.
  const Case cases[] = {
      {{"list"},
       "Unclassified\tQuotes \" and ' and &amp;\thttp://a.example/?x=1&y=2\n"
       "Tom & Jerry <3\t<b>not bold</b>\thttp://b.example/<b>\n"
       "Tom & Jerry <3\t\xe6\x97\xa5\xe6\x9c\xac\thttp://c.example/\n"
       "Caf\xc3\xa9\tPlain\thttps://d.example/path#frag\n"},
      {{"find", "BOLD", "example"}, "Tom & Jerry <3\t<b>not bold</b>\thttp://b.example/<b>\n"},
      {{"--json", "find", "plain"},
       "[\n  {\"section\":\"Caf\xc3\xa9\",\"title\":\"Plain\",\"url\":\"https://d.example/path#frag\"}\n]\n"},
      {{"find", "quotes", "--json"},
       "[\n  {\"section\":\"Unclassified\",\"title\":\"Quotes \\\" and ' and &amp;\",\"url\":\"http://a.example/?x=1&y=2\"}\n]\n"},
      {{"find", "nothing"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Result r = shelfctl(c.args, home.path());
    // The expected status follows from the expected output: a search that finds nothing prints
    // nothing and gives 1.
    EXPECT_EQ(r.status, c.out.empty() ? 1 : 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// Every command that reads the file names a line the loader skips by its
// file and number, on standard error, never in a listing a script reads.
TEST(ShelfctlFilesE2e, LinesTheLoaderSkipsAreNamedByFileAndLine) {
  Home home;
  const std::string bm = home.file(".morvu/bm.txt");
  // The unreadable line is number 2 here and number 3 in the backup, so the messages differ in
  // both file and number.
  write_file(bm, ":s0: Unclassified\nnot a bookmark line\ns0 http://a.example/ A\n");
  write_file(bm + ".bak", ":s0: Unclassified\ns0 http://a.example/ A\n>>>>>>> theirs\n");
  write_file(home.file("in.html"), "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p><DT><A HREF=\"http://b.example/\">B</A>\n</DL>\n");
  const std::string in_bm = "shelfctl: " + bm + ":2: cannot read this line: not a bookmark line\n";
  const std::string in_bak = "shelfctl: " + bm + ".bak:3: cannot read this line: >>>>>>> theirs\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_starts;
  };
  // Commands that only read give the warning and carry on with 0, dedupe --dry-run and backups
  // among them. import, restore and dedupe would write a file without the skipped line, so they
  // refuse with 1. The rows share one HOME, which works because none of them may change bm.txt.
  const Case cases[] = {
      {{"list", "--json"}, 0, in_bm}, {{"find", "a.example"}, 0, in_bm}, {{"export"}, 0, in_bm},
      {{"import", home.file("in.html")}, 1, in_bm}, {{"backups"}, 0, in_bak}, {{"restore", "bak"}, 1, in_bak},
      {{"dedupe", "--dry-run"}, 0, in_bm}, {{"dedupe"}, 1, in_bm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Result r = shelfctl(c.args, home.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    // Only the start of standard error is fixed; a refusal may go on to say why.
    EXPECT_EQ(r.err.rfind(c.err_starts, 0), 0u) << r.err;
    EXPECT_EQ(r.out.find("not a bookmark line"), std::string::npos) << r.out;
  }
  // The line after the unreadable one is still loaded and listed.
  EXPECT_EQ(shelfctl({"list", "--json"}, home.path()).out,
            "[\n  {\"section\":\"Unclassified\",\"title\":\"A\",\"url\":\"http://a.example/\"}\n]\n");
  // After all the commands above, the unreadable line still stands in the file.
  EXPECT_EQ(read_file(bm), ":s0: Unclassified\nnot a bookmark line\ns0 http://a.example/ A\n");
}

}  // namespace
