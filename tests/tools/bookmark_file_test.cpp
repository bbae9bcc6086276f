// Bookmark files as browsers write them: what is read from them, how they
// merge into a store, and the file written back.
#include "tools/shelfctl/formats/bookmark_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/store_fixture.h"
#include "tools/shelfctl/formats/import_merge.h"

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
      {"Chromium's layout: the bar a folder, other bookmarks loose after it",
       "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
       "<!-- This is an automatically generated file.\n     It will be read and overwritten.\n     DO NOT EDIT! -->\n"
       "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
       "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n"
       "    <DT><H3 ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000100\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks bar</H3>\n"
       "    <DL><p>\n"
       "        <DT><A HREF=\"https://c.example/\" ADD_DATE=\"1700000000\" ICON=\"data:image/png;base64,iVBORw0KGgo=\">C</A>\n"
       "        <DT><H3 ADD_DATE=\"1700000000\" LAST_MODIFIED=\"0\">Sub</H3>\n"
       "        <DL><p>\n"
       "            <DT><A HREF=\"https://s.example/\" ADD_DATE=\"1700000000\">S</A>\n"
       "        </DL><p>\n"
       "    </DL><p>\n"
       "    <DT><A HREF=\"https://other.example/\" ADD_DATE=\"1700000000\">Other</A>\n"
       "</DL><p>\n",
       "F Bookmarks bar\nB [Bookmarks bar]|https://c.example/|C\nF Bookmarks bar / Sub\n"
       "B [Bookmarks bar / Sub]|https://s.example/|S\nB |https://other.example/|Other\n"},
      {"Firefox's layout: menu bookmarks loose, descriptions, tags, separators, the toolbar a folder",
       "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
       "<!-- This is an automatically generated file.\n     It will be read and overwritten.\n     DO NOT EDIT! -->\n"
       "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
       "<meta http-equiv=\"Content-Security-Policy\"\n"
       "      content=\"default-src 'self'; script-src 'none'; img-src data: *; object-src 'none'\"></meta>\n"
       "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks Menu</H1>\n\n<DL><p>\n"
       "    <DT><A HREF=\"https://m.example/\" ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000001\" "
       "ICON_URI=\"https://m.example/favicon.ico\" ICON=\"data:image/png;base64,AA\" TAGS=\"one,two\">M</A>\n"
       "    <DD>What M is about\n"
       "    <HR>    <DT><H3 ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000002\" PERSONAL_TOOLBAR_FOLDER=\"true\">"
       "Bookmarks Toolbar</H3>\n"
       "    <DD>Add bookmarks to this folder to see them displayed on the Bookmarks Toolbar\n"
       "    <DL><p>\n"
       "        <DT><A HREF=\"https://t.example/\" ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000000\">T</A>\n"
       "    </DL><p>\n"
       "    <DT><H3 ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000000\" UNFILED_BOOKMARKS_FOLDER=\"true\">"
       "Other Bookmarks</H3>\n"
       "    <DL><p>\n"
       "        <DT><A HREF=\"place:sort=8&amp;maxResults=10\" ADD_DATE=\"1700000000\">Recent</A>\n"
       "    </DL><p>\n"
       "</DL>\n",
       "B |https://m.example/|M\nF Bookmarks Toolbar\nB [Bookmarks Toolbar]|https://t.example/|T\n"
       "F Other Bookmarks\nB [Other Bookmarks]|place:sort=8&maxResults=10|Recent\n"},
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

// `count` bookmarks in one folder, in the layout browsers write: no <DT>
// ever closed.
std::string one_folder(size_t count) {
  std::string html = std::string(kHeader) + "<DL><p>\n    <DT><H3>Big</H3>\n    <DL><p>\n";
  for (size_t i = 0; i < count; ++i)
    html += "        <DT><A HREF=\"https://b.example/" + std::to_string(i) + "\" ADD_DATE=\"1\">B" +
            std::to_string(i) + "</A>\n";
  return html + "    </DL><p>\n    <DT><A HREF=\"https://after.example/\">After</A>\n</DL><p>\n";
}

// Folders nested `depth` deep, "L1" outermost, each holding one bookmark
// before its inner folder.
std::string nested(size_t depth) {
  std::string html = std::string(kHeader) + "<DL><p>\n";
  for (size_t i = 1; i <= depth; ++i)
    html += "<DT><H3>L" + std::to_string(i) + "</H3>\n<DL><p>\n<DT><A HREF=\"https://l.example/" +
            std::to_string(i) + "\">B</A>\n";
  for (size_t i = 0; i < depth; ++i) html += "</DL><p>\n";
  return html + "<DT><A HREF=\"https://after.example/\">After</A>\n</DL><p>\n";
}

std::string path_of_levels(size_t levels) {
  std::string path;
  for (size_t i = 1; i <= levels; ++i) path += (i > 1 ? " / L" : "L") + std::to_string(i);
  return path;
}

TEST(ReadBookmarkFile, KeepsFoldersOfAnySizeAndFilesTooDeepOnesInTheDeepestKept) {
  for (const size_t count : {size_t{300}, size_t{100000}}) {
    SCOPED_TRACE(count);
    const FileRead read = read_bookmark_file(one_folder(count));
    ASSERT_EQ(read.status, FileReadStatus::OK);
    ASSERT_EQ(read.entries.size(), count + 2);
    EXPECT_EQ(read.entries[count].url, "https://b.example/" + std::to_string(count - 1));
    EXPECT_EQ(read.entries[count].path, "Big");
    EXPECT_FALSE(read.entries.back().in_folder) << "the bookmark after the folder is outside it";
    EXPECT_EQ(read.deep_folders, 0u);
  }
  // The outermost list and one for each folder.
  EXPECT_EQ(read_bookmark_file(nested(kMostNesting)).status, FileReadStatus::TOO_DEEP);
  for (const size_t depth : {size_t{3}, size_t{300}, kMostNesting - 1}) {
    SCOPED_TRACE(depth);
    const FileRead read = read_bookmark_file(nested(depth));
    ASSERT_EQ(read.status, FileReadStatus::OK);
    const size_t kept = std::min(depth, kMaxFolderDepth);
    EXPECT_EQ(read.deep_folders, depth - kept);
    size_t folders = 0, bookmarks = 0;
    for (const FileEntry& e : read.entries) {
      if (e.is_folder) {
        EXPECT_EQ(e.path, path_of_levels(++folders));
        continue;
      }
      if (!e.in_folder) continue;
      ++bookmarks;
      EXPECT_EQ(e.url, "https://l.example/" + std::to_string(bookmarks));
      EXPECT_EQ(e.path, path_of_levels(std::min(bookmarks, kept)));
    }
    EXPECT_EQ(folders, kept);
    EXPECT_EQ(bookmarks, depth);
    EXPECT_EQ(read.entries.back().url, "https://after.example/");
    EXPECT_FALSE(read.entries.back().in_folder);
  }
}

// A file read in pieces gives what it gives read whole: the pieces begin
// at <DT> lines, and a piece whose end cuts a comment, a tag or a link
// sends the file to the whole parse.
TEST(ReadBookmarkFile, InPiecesGivesWhatTheWholeFileGives) {
  const std::string doctype = kDoctype;
  std::string side_by_side = std::string(kHeader) + "<DL><p>\n";
  for (int folder = 0; folder < 30; ++folder) {
    side_by_side += "    <DT><H3>F" + std::to_string(folder) + "</H3>\n    <DL><p>\n";
    for (int i = 0; i < 10; ++i)
      side_by_side += "        <DT><A HREF=\"https://f" + std::to_string(folder) + ".example/" + std::to_string(i) +
                      "\">L" + std::to_string(i) + "</A>\n";
    side_by_side += "    </DL><p>\n";
  }
  side_by_side += "</DL><p>\n";
  const std::vector<std::pair<const char*, std::string>> files = {
      {"one folder", one_folder(300)},
      {"folders side by side", side_by_side},
      {"nested 300 deep", nested(300)},
      {"folders closed and opened at every line",
       doctype + "\n<DL><p>\n<DT><H3>A</H3>\n<DL><p>\n<DT><A HREF=\"https://a.example/\">a</A>\n</DL><p>\n"
                 "<DT><H3>B</H3>\n<DD>about B\n<DL><p>\n<DT><H3>C</H3>\n<DL><p>\n</DL><p>\n"
                 "<DT><A HREF=\"https://b.example/\">b</A>\n</DL><p>\n</DL><p>\n</DL>\n"
                 "<DT><A HREF=\"https://after.example/\">after all lists</A>\n"},
      {"a comment across lines",
       doctype + "\n<DL><p>\n<DT><A HREF=\"https://a.example/\">a</A>\n<!-- gone:\n<DT><A HREF=\"https://no.example/\">no"
                 "</A>\n-->\n<DT><A HREF=\"https://b.example/\">b</A>\n</DL>\n"},
      {"an attribute across lines",
       doctype + "\n<DL><p>\n<DT><A HREF=\"https://a.example/\" TITLE=\"one\n<DT><A HREF=https://no.example/>no\">a</A>\n"
                 "<DT><A HREF=\"https://b.example/\">b</A>\n</DL>\n"},
      {"a link never closed",
       doctype + "\n<DL><p>\n<DT><H3>F</H3>\n<DL><p>\n<DT><A HREF=\"https://a.example/\">a\n<DT>\n"
                 "<DT><A HREF=\"https://b.example/\">b</A>\n</DL>\n"},
      {"a title across lines",
       doctype + "\n<TITLE>Book\n<DT>marks</TITLE>\n<DL><p>\n<DT><A HREF=\"https://a.example/\">a</A>\n</DL>\n"},
      {"a folder's name left open", doctype + "\n<DL><p>\n<DT><H3>F\n<DT><A HREF=\"https://a.example/\">a</A>\n</DL>\n"},
      {"more lists closed than opened, then a folder's name left open",
       doctype + "\n<DT><A HREF=\"https://a.example/\">a</A>\n<DT><H3 ADD_DATE=\"1\"one</A>\n<DD>text\n</DL><p>\n"
                 "<DT><H3>After</H3>\n<DT><H3>Empty</H3>\n"},
      {"a template left open",
       doctype + "\n<DL><p>\n<DT><TEMPLATE>\n<DT><A HREF=\"https://a.example/\">a</A>\n</DL>\n<DT><H3>G</H3>\n"
                 "<DL><DT><A HREF=\"https://g.example/\">g</A></DL>\n"},
      {"item end tags", doctype + "\n<DL><p>\n<DT><H3>F</H3>\n<DD>about\n<DL><p>\n<DT><A HREF=\"https://a.example/\">a</A>\n"
                                  "</DT></DD>\n<DT><A HREF=\"https://b.example/\">b</A>\n</DL>\n</DL>\n"},
      {"a text style left open",
       doctype + "\n<DL><p>\n<DT><B>bold\n<DT><H3>F</H3>\n<DL><p>\n<DT><A HREF=\"https://a.example/\">a</A>\n</B>\n"
                 "<DT><A HREF=\"https://b.example/\">b</A>\n</DL>\n</DL>\n"},
      {"a list right inside a list, its end in a later piece",
       doctype + "\n<DL><p>\n<DL><p>\n<DT><A HREF=\"https://a.example/\">a</A>\n"
                 "<DT></DL><A HREF=\"https://b.example/\">b<DT><A HREF=\"https://c.example/\">c</A>\n</DL>\n"},
      {"a table left open",
       doctype + "\n<DL><p>\n<TABLE><TR><TD>\n<DT><A HREF=\"https://a.example/\">a</A>\n</DL>\n<DT><H3>G</H3>\n"
                 "<DL><DT><A HREF=\"https://g.example/\">g</A></DL>\n"},
  };
  // Those the browsers write go in pieces; the others may or may not.
  const std::set<std::string> browsers_layout = {"one folder", "folders side by side", "nested 300 deep"};
  for (const auto& [name, html] : files) {
    SCOPED_TRACE(name);
    const FileRead whole = read_bookmark_file(html, false, html.size() + 1);
    ASSERT_EQ(whole.status, FileReadStatus::OK);
    EXPECT_FALSE(whole.in_pieces);
    if (browsers_layout.count(name)) {
      for (const size_t piece : {size_t{1}, size_t{37}, size_t{1000}})
        EXPECT_TRUE(read_bookmark_file(html, false, piece).in_pieces) << piece;
    }
    // Up to a line's length or so, every size: the pieces of a small file
    // then begin at every line it allows, alone and in the groupings the
    // sizes make. A large one's lines are all alike.
    std::vector<size_t> sizes = {1, 37, 1000};
    if (html.size() < 1000)
      for (size_t size = 2; size <= 100; ++size) sizes.push_back(size);
    for (const size_t piece : sizes) {
      SCOPED_TRACE(piece);
      const FileRead pieces = read_bookmark_file(html, false, piece);
      ASSERT_EQ(pieces.status, FileReadStatus::OK);
      EXPECT_EQ(describe_entries(pieces.entries), describe_entries(whole.entries));
      EXPECT_EQ(pieces.deep_folders, whole.deep_folders);
      for (size_t i = 0; i < whole.entries.size() && i < pieces.entries.size(); ++i)
        EXPECT_EQ(pieces.entries[i].only_folders, whole.entries[i].only_folders) << i;
    }
  }
}

TEST(ReadBookmarkFile, RefusesWhatDoesNotBeginWithTheBookmarkFileDoctype) {
  struct Case {
    const char* name;
    std::string text;
    FileReadStatus status;
  };
  std::string random(100000, '\0');
  uint32_t x = 12345;
  for (char& c : random) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  const std::string link = "<DL><p><DT><A HREF=\"https://a.example/\">A</A></DL>";
  const Case cases[] = {
      {"random bytes", random, FileReadStatus::NOT_A_BOOKMARK_FILE},
      {"an ELF file", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0", 20) + link,
       FileReadStatus::NOT_A_BOOKMARK_FILE},
      {"a plain web page",
       "<!DOCTYPE html><html><head><title>Docs</title></head><body><h3>Part</h3><dl><dt><a href=\"#part\">here</a>"
       "<dt><a href=\"mailto:a@example.org\">mail</a></dl></body></html>",
       FileReadStatus::NOT_A_BOOKMARK_FILE},
      {"an empty file", "", FileReadStatus::NOT_A_BOOKMARK_FILE},
      {"the links without the DOCTYPE", link, FileReadStatus::NOT_A_BOOKMARK_FILE},
      {"text before the DOCTYPE", "Bookmarks\n<!DOCTYPE NETSCAPE-Bookmark-file-1>" + link,
       FileReadStatus::NOT_A_BOOKMARK_FILE},
      {"blanks and comments before it", " \r\n\t<!-- saved by hand -->\n<!-- twice -->\n<!doctype netscape-bookmark-file-1>" + link,
       FileReadStatus::OK},
      {"a comment longer than the start the parser looks at first",
       "<!--" + std::string(100000, '-') + "-->\n<!DOCTYPE NETSCAPE-Bookmark-file-1>" + link, FileReadStatus::OK},
      {"a byte-order mark", "\xef\xbb\xbf<!DOCTYPE NETSCAPE-Bookmark-file-1>" + link, FileReadStatus::OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileRead read = read_bookmark_file(c.text);
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.entries.empty(), c.status != FileReadStatus::OK);
  }
}

TEST(ReadBookmarkFile, AnyHtmlTakesThePagesLinksThatLeadSomewhere) {
  const FileRead read = read_bookmark_file(
      "<!DOCTYPE html><h3>Part</h3><p><a href=\"#part\">here</a> <a href=\"other.html\">next</a> "
      "<a href=\"https://a.example/x?y=1&amp;z=2\">A <b>bold</b> link</a> <a href=\"mailto:a@example.org\">mail</a>"
      "<a name=\"anchor\">none</a>",
      true);
  ASSERT_EQ(read.status, FileReadStatus::OK);
  EXPECT_EQ(describe_entries(read.entries), "B |https://a.example/x?y=1&z=2|A bold link\nB |mailto:a@example.org|mail\n");
  EXPECT_EQ(read.links_skipped, 3u);
  // A bookmark file keeps its folders.
  EXPECT_EQ(read_bookmark_file(one_folder(1), true).entries.front().is_folder, true);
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

// The store exported, then imported into an empty one, as `files` shows it.
std::string exported_and_read_back(const BmStore& store) {
  const FileRead read = read_bookmark_file(write_bookmark_file(store));
  if (read.status != FileReadStatus::OK) return "<refused>";
  BmStore back;
  merge_entries(back, read.entries);
  return files(back);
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
      {"a folder holding only folders is no section; an empty one is",
       {"Unclassified"},
       {},
       {{true, true, "Bar", {}, {}, true}, {true, true, "Bar / In", {}, {}}, {true, true, "Empty", {}, {}}},
       "0:Unclassified\n1:Bar / In\n2:Empty\n",
       {2, 0, 0, 0}},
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
  EXPECT_EQ(exported_and_read_back(store), files(store));
}

TEST(WriteBookmarkFile, WritesTheFoldersOfASectionsPathInsideEachOther) {
  BmStore store;
  for (const char* t : {"Bar / News", "Bar / News / Local", "Bar / Sports", "Bar", "Empty", "Empty / Inside"})
    store.section_add(t);
  store.url_add(0, "http://n.example/", "N");
  store.url_add(1, "http://l.example/", "L");
  store.url_add(2, "http://s.example/", "S");
  store.url_add(3, "http://b.example/", "B");
  store.url_add(5, "http://i.example/", "I");
  const std::string html = write_bookmark_file(store);
  EXPECT_EQ(html.substr(html.find("<DL><p>\n")),
            "<DL><p>\n"
            "    <DT><H3>Bar</H3>\n"
            "    <DL><p>\n"
            "        <DT><H3>News</H3>\n"
            "        <DL><p>\n"
            "            <DT><A HREF=\"http://n.example/\">N</A>\n"
            "            <DT><H3>Local</H3>\n"
            "            <DL><p>\n"
            "                <DT><A HREF=\"http://l.example/\">L</A>\n"
            "            </DL><p>\n"
            "        </DL><p>\n"
            "        <DT><H3>Sports</H3>\n"
            "        <DL><p>\n"
            "            <DT><A HREF=\"http://s.example/\">S</A>\n"
            "        </DL><p>\n"
            "    </DL><p>\n"
            // The section "Bar" comes after those inside it, as in the file.
            "    <DT><H3>Bar</H3>\n"
            "    <DL><p>\n"
            "        <DT><A HREF=\"http://b.example/\">B</A>\n"
            "    </DL><p>\n"
            // An empty section keeps a folder to itself.
            "    <DT><H3>Empty</H3>\n"
            "    <DL><p>\n"
            "    </DL><p>\n"
            "    <DT><H3>Empty</H3>\n"
            "    <DL><p>\n"
            "        <DT><H3>Inside</H3>\n"
            "        <DL><p>\n"
            "            <DT><A HREF=\"http://i.example/\">I</A>\n"
            "        </DL><p>\n"
            "    </DL><p>\n"
            "</DL><p>\n");
}

// `urls` bookmarks, fifty a section, in sections one to three folders
// deep: some inside others that hold bookmarks too, some empty.
BmStore nested_store(size_t urls) {
  BmStore store;
  std::vector<int> filled;
  for (size_t i = 0; filled.size() * 50 < urls; ++i) {
    const std::string top = "Top " + std::to_string(i / 20);
    if (i % 20 == 0) {
      store.section_add(top);
      filled.push_back(store.sections().back().key);
    }
    std::string title = top;
    if (i % 3 > 0) title += " / Mid " + std::to_string(i / 5);
    if (i % 3 > 1) title += " / Leaf " + std::to_string(i);
    else title += " / Item " + std::to_string(i);
    store.section_add(title);
    filled.push_back(store.sections().back().key);
    if (i % 11 == 0) store.section_add(title + " / Empty");
  }
  for (size_t u = 0; u < urls; ++u)
    store.url_add(filled[u / 50], "https://r.example/" + std::to_string(u), "R " + std::to_string(u));
  return store;
}

TEST(WriteBookmarkFile, NestedSectionsRoundTripIntoTheSameStore) {
  for (const size_t urls : {size_t{1000}, size_t{100000}}) {
    SCOPED_TRACE(urls);
    const BmStore store = nested_store(urls);
    EXPECT_EQ(exported_and_read_back(store), files(store));
  }
}

}  // namespace
