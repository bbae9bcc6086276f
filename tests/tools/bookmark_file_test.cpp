// Bookmark files as browsers write them: what is read from them, how they
// merge into a store, and the file written back.
#include "tools/shelfctl/bookmark_file.h"

#include <gtest/gtest.h>

#include "tests/support/store_fixture.h"
#include "tools/shelfctl/import_merge.h"

namespace {

// "F path" for a folder, "B [path]|url|title" for a bookmark in a folder,
// "B |url|title" for one outside any folder, one a line.
std::string describe_entries(const std::vector<FileEntry>& entries) {
  std::string out;
  for (const FileEntry& e : entries) {
    if (e.is_folder)
      out += "F " + e.path + "\n";
    else
      out += "B " + (e.in_folder ? "[" + e.path + "]" : "") + "|" + e.url + "|" + e.title + "\n";
  }
  return out;
}

std::string read_described(std::string_view html) {
  const FileRead read = read_bookmark_file(html);
  return read.status == FileReadStatus::OK ? describe_entries(read.entries) : "<refused>";
}

constexpr const char* kDoctype = "<!DOCTYPE NETSCAPE-Bookmark-file-1>";
constexpr const char* kHeader =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n";

TEST(ReadBookmarkFile, TakesWhatBrowsersWrite) {
  struct Case {
    const char* name;
    std::string html;
    std::string entries;
  };
  const Case cases[] = {
      {"folders nest, attributes of every kind",
       std::string(kHeader) +
           "<DL><p>\n"
           "    <DT><H3 ADD_DATE=\"1\" LAST_MODIFIED=\"2\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>\n"
           "    <DL><p>\n"
           "        <DT><A HREF=\"https://a.example/\" ADD_DATE=\"1\" ICON=\"data:image/png;base64,AA\">A</A>\n"
           "        <DT><H3>News</H3>\n"
           "        <DL><p>\n"
           "            <DT><A TAGS=\"x,y\" HREF=\"https://n.example/\">N</A>\n"
           "        </DL><p>\n"
           "        <DT><A HREF=\"https://after.example/\">After</A>\n"
           "    </DL><p>\n"
           "    <DT><H3>Empty</H3>\n    <DL><p>\n    </DL><p>\n"
           "</DL><p>\n",
       "F Bar\nB [Bar]|https://a.example/|A\nF Bar / News\nB [Bar / News]|https://n.example/|N\n"
       "B [Bar]|https://after.example/|After\nF Empty\n"},
      {"lower case, bookmarks outside any folder, separator, description",
       std::string(kDoctype) + "<dl><p><dt><a href=\"http://loose.example/\">Loose</a><hr>"
       "<dt><h3>F</h3><dl><p><dt><a add_date=\"3\" href=\"http://f.example/\">In F</a>"
       "<dd>not a title</dl><p><dt><a href=\"http://late.example/\">Late</a></dl>",
       "B |http://loose.example/|Loose\nF F\nB [F]|http://f.example/|In F\nB |http://late.example/|Late\n"},
      {"entities in addresses and titles",
       std::string(kDoctype) + "<DL><p><DT><A HREF=\"http://x.example/?a=1&amp;b=2\">Bob&#39;s &quot;page&quot; &lt;1&gt; &amp; co</A></DL>",
       "B |http://x.example/?a=1&b=2|Bob's \"page\" <1> & co\n"},
      {"CRLF, UTF-8 and no final newline",
       std::string(kHeader) + "<DL><p>\r\n<DT><H3>Caf\xc3\xa9</H3>\r\n<DL><p>\r\n"
                              "<DT><A HREF=\"http://u.example/\">\xe6\x97\xa5\xe6\x9c\xac \xc3\xbc</A>\r\n</DL><p>\r\n</DL>",
       "F Caf\xc3\xa9\nB [Caf\xc3\xa9]|http://u.example/|\xe6\x97\xa5\xe6\x9c\xac \xc3\xbc\n"},
      {"a folder without a name holds its bookmarks",
       std::string(kDoctype) + "<DL><DT><H3></H3><DL><DT><A HREF=\"http://e.example/\">E</A></DL><DT><A HREF=\"http://o.example/\">O</A></DL>",
       "F \nB []|http://e.example/|E\nB |http://o.example/|O\n"},
      {"a link without an address, and one whose folder has no list",
       std::string(kDoctype) + "<DL><DT><A NAME=\"x\">No href</A><DT><H3>Lonely</H3><DT><A HREF=\"http://b.example/\">B</A></DL>",
       "B ||No href\nF Lonely\nB |http://b.example/|B\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_described(c.html), c.entries);
  }
}

// Sections as "key:title", URLs as "section:url|title".
std::string files(const BmStore& store) {
  std::string out;
  for (const BmSection& s : store.sections()) out += std::to_string(s.key) + ":" + s.title + "\n";
  store.for_each_url([&](const BmUrl& u) {
    out += std::to_string(u.section) + ":" + std::string(u.url()) + "|" + std::string(u.title()) + "\n";
  });
  return out;
}

TEST(MergeEntries, FilesEachBookmarkAsAHandEditWould) {
  struct Case {
    const char* name;
    std::vector<std::string> sections;  // the store before
    std::vector<std::pair<int, std::string>> urls;
    std::vector<FileEntry> entries;
    std::string after;
    ImportCounts counts;
  };
  const FileEntry news{true, true, "News", {}, {}};
  const Case cases[] = {
      {"a folder of an existing title is reused, its URLs not filed twice",
       {"Unclassified", "News"},
       {{1, "http://n.example/"}},
       {news, {false, true, "News", "http://n.example/", "N"}, {false, true, "News", "http://m.example/", "M"}},
       "0:Unclassified\n1:News\n1:http://n.example/|t\n1:http://m.example/|M\n",
       {0, 1, 1, 0}},
      {"the same URL in another folder is filed there too; duplicates within the file are counted",
       {"Unclassified"},
       {{0, "http://n.example/"}},
       {news, {false, true, "News", "http://n.example/", "N"}, {false, true, "News", "http://n.example/", "again"}},
       "0:Unclassified\n1:News\n0:http://n.example/|t\n1:http://n.example/|N\n",
       {1, 1, 1, 0}},
      {"bookmarks outside any folder go to the first section",
       {"First", "Second"},
       {},
       {{false, false, "", "http://l.example/", "L"}},
       "0:First\n1:Second\n0:http://l.example/|L\n",
       {0, 1, 0, 0}},
      {"an empty store gets the section a save would give it",
       {},
       {},
       {{false, false, "", "http://l.example/", "L"}, news},
       "0:Unclassified\n1:News\n0:http://l.example/|L\n",
       {2, 1, 0, 0}},
      {"addresses a page cannot open are skipped",
       {"Unclassified"},
       {},
       {{false, false, "", "javascript:alert(1)", "j"},
        {false, false, "", "JavaScript:void(0)", "J"},
        {false, false, "", "data:text/html,x", "d"},
        {false, false, "", "place:sort=8", "p"},
        {false, false, "", "", "none"},
        {false, false, "", "mailto:a@example.org", "m"}},
       "0:Unclassified\n0:mailto:a@example.org|m\n",
       {0, 1, 0, 5}},
      {"texts are made safe for the line-oriented file",
       {"Unclassified"},
       {},
       {{true, true, "A\nB", {}, {}}, {false, true, "A\nB", "http://s.example/a b", "two\r\nlines"}},
       "0:Unclassified\n1:A B\n1:http://s.example/a%20b|two  lines\n",
       {1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmStore store;
    for (const std::string& s : c.sections) store.section_add(s);
    for (const auto& [section, url] : c.urls) store.url_add(section, url, "t");
    const ImportCounts got = merge_entries(store, c.entries);
    EXPECT_EQ(files(store), c.after);
    EXPECT_EQ(got.sections_added, c.counts.sections_added);
    EXPECT_EQ(got.urls_added, c.counts.urls_added);
    EXPECT_EQ(got.duplicates, c.counts.duplicates);
    EXPECT_EQ(got.skipped, c.counts.skipped);
  }
}

TEST(WriteBookmarkFile, EscapesAndKeepsTheFilesOrder) {
  BmStore store;
  store.section_add("Tom & Jerry <3");
  store.section_add("News");
  store.url_add(1, "http://n.example/?a=1&b=\"2\"", "It's <b>");
  store.url_add(0, "http://t.example/", "T");
  store.url_add(7, "http://nowhere.example/", "filed under no section");
  EXPECT_EQ(write_bookmark_file(store),
            "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
            "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
            "<TITLE>Bookmarks</TITLE>\n"
            "<H1>Bookmarks</H1>\n"
            "<DL><p>\n"
            "    <DT><H3>Tom &amp; Jerry &lt;3</H3>\n"
            "    <DL><p>\n"
            "        <DT><A HREF=\"http://t.example/\">T</A>\n"
            "    </DL><p>\n"
            "    <DT><H3>News</H3>\n"
            "    <DL><p>\n"
            "        <DT><A HREF=\"http://n.example/?a=1&amp;b=&quot;2&quot;\">It&#39;s &lt;b&gt;</A>\n"
            "    </DL><p>\n"
            "</DL><p>\n");
}

TEST(WriteBookmarkFile, ReadsBackIntoAnEmptyStoreAsTheSameBookmarks) {
  BmStore store;
  for (const char* s : {"Unclassified", "Work / Projects", "Caf\xc3\xa9 & more", "Empty", ""}) store.section_add(s);
  store.url_add(0, "http://a.example/?x=1&y='2'", "Quotes \" and ' and &amp;");
  store.url_add(1, "http://b.example/", "\xe6\x97\xa5\xe6\x9c\xac");
  store.url_add(1, "http://d.example/<tag>", "<b>bold</b>");
  store.url_add(2, "http://c.example/", "");
  store.url_add(4, "http://untitled-section.example/", "  blanks  ");
  const FileRead read = read_bookmark_file(write_bookmark_file(store));
  ASSERT_EQ(read.status, FileReadStatus::OK);
  BmStore back;
  merge_entries(back, read.entries);
  EXPECT_EQ(files(back), files(store));
}

}  // namespace
