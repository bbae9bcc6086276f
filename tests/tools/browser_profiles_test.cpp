// The browsers' own profile files: a Chromium-family Bookmarks file, and
// where each browser keeps the profile it starts with.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <optional>

#include "tests/support/store_fixture.h"
#include "tools/shelfctl/formats/chromium_bookmarks.h"
#include "tools/shelfctl/formats/firefox_bookmarks.h"

namespace {

// Turns a read into one text with a line per entry, in the order the reader gave them, so a single
// string comparison checks nesting, order, addresses and titles together. A failed read gives
// "<failed>", which keeps it apart from a good read without entries, which gives "".
std::string described(const FileRead& read) {
  if (read.status != FileReadStatus::OK) return "<failed>";
  std::string out;
  // The brackets appear only when in_folder is set, so a bookmark outside any folder reads
  // differently from one in a folder whose path is empty.
  for (const FileEntry& e : read.entries)
    out += e.is_folder ? "F " + e.path + (e.only_folders ? " (folders only)\n" : "\n")
                       : "B " + (e.in_folder ? "[" + e.path + "]" : "") + "|" + e.url + "|" + e.title + "\n";
  return out;
}

// The layout the browser writes, fields it adds included.
constexpr const char* kBookmarks = R"({
   "checksum": "0f1e2d3c4b5a69788796a5b4c3d2e1f0",
   "roots": {
      "bookmark_bar": {
         "children": [ {
            "children": [ {
               "children": [ {
                  "date_added": "13442579786162371", "date_last_used": "0",
                  "guid": "3f88182f-89a5-4215-a15a-26480880d7c5", "id": "7",
                  "meta_info": { "power_bookmark_meta": "" },
                  "name": "Inner \u00e9", "type": "url", "url": "https://inner.example/?a=1&b=2"
               } ],
               "date_added": "13442579786160776", "date_modified": "0", "guid": "a2", "id": "6",
               "name": "Deeper", "type": "folder"
            } ],
            "date_added": "13442579786160776", "date_last_used": "0", "date_modified": "13442579786162371",
            "guid": "abbd2570-0634-445c-81db-ebc4a05f0f52", "id": "5", "name": "Made", "type": "folder"
         }, {
            "date_added": "13442579786166918", "guid": "7039eb3b", "id": "8",
            "name": "On the bar", "type": "url", "url": "https://bar.example/"
         }, {
            "children": [ ], "date_added": "1", "guid": "e", "id": "9", "name": "Empty", "type": "folder"
         } ],
         "date_added": "13442579786025198", "date_last_used": "0", "date_modified": "13442579786166918",
         "guid": "0bc5d13f-2cba-5d74-951f-3f233fe6c908", "id": "1", "name": "Bookmarks bar", "type": "folder"
      },
      "other": {
         "children": [ {
            "date_added": "13442579786167856", "guid": "d5af7d1e", "id": "10",
            "name": "Other one", "type": "url", "url": "https://other.example/"
         } ],
         "date_added": "13442579786025198", "guid": "82b081ec-3dd3-529c-8475-ab6c344590dd", "id": "2",
         "name": "Other bookmarks", "type": "folder"
      },
      "synced": {
         "children": [ ], "date_added": "13442579786025198", "guid": "4cf2e351-0e85-532b-bb37-df045d8f8d0f",
         "id": "3", "name": "Mobile bookmarks", "type": "folder"
      }
   },
   "version": 1
}
)";

// Entries come depth first in file order, each folder ahead of its contents. "Made" holds nothing
// but "Deeper" and is marked folders only, while "Empty" has no child at all and is not marked.
// The synced root has no children and yields no line, though an empty folder below a root does.
TEST(ChromiumBookmarks, EveryRootThatHoldsAnythingIsAFolder) {
  EXPECT_EQ(described(read_chromium_bookmarks(kBookmarks)),
            "F Bookmarks bar\n"
            "F Bookmarks bar / Made (folders only)\n"
            "F Bookmarks bar / Made / Deeper\n"
            "B [Bookmarks bar / Made / Deeper]|https://inner.example/?a=1&b=2|Inner \xc3\xa9\n"
            "B [Bookmarks bar]|https://bar.example/|On the bar\n"
            "F Bookmarks bar / Empty\n"
            "F Other bookmarks\n"
            "B [Other bookmarks]|https://other.example/|Other one\n");
  // The inputs fail at different stages: nothing at all, an object left open, valid JSON whose top
  // is a list, valid JSON whose roots is a number, and plain text. Well-formed JSON of the wrong
  // shape must count as a parse failure too.
  for (const char* broken : {"", "{", "[]", "{\"roots\": 3}", "not JSON at all"}) {
    SCOPED_TRACE(broken);
    EXPECT_EQ(read_chromium_bookmarks(broken).status, FileReadStatus::PARSE_FAILED);
  }
}

TEST(ChromiumBookmarks, FoldersNestedDeeperThanTheLimitAreMergedIntoTheDeepestKept) {
  std::string json = R"({"roots": {"bookmark_bar": {"name": "Bar", "type": "folder", "children": [)";
  // Has to stay at or above kMaxFolderDepth - 1, or the unsigned subtraction in the deep_folders
  // check wraps around.
  const size_t depth = 1000;
  for (size_t i = 0; i < depth; ++i) json += R"({"type": "folder", "name": "L", "children": [)";
  json += R"({"type": "url", "name": "Deep", "url": "https://deep.example/"})";
  for (size_t i = 0; i < depth; ++i) json += "]}";
  // Closes, in turn, the bar's children, the bar, roots and the outer object; the loop before it
  // closed only the nested folders.
  json += "]}}}";
  const FileRead read = read_chromium_bookmarks(json);
  ASSERT_EQ(read.status, FileReadStatus::OK);
  // The bar is itself a level, so there are depth + 1 = 1001 folders. With a limit of 10, say, 10
  // would be kept and 991 counted here.
  EXPECT_EQ(read.deep_folders, depth + 1 - kMaxFolderDepth);
  // One entry for each folder kept, plus the bookmark, which survives although its own folder was
  // merged away.
  ASSERT_EQ(read.entries.size(), kMaxFolderDepth + 1);
  std::string path = "Bar";
  // Starts at 1 because "Bar" already takes the first level.
  for (size_t i = 1; i < kMaxFolderDepth; ++i) path += " / L";
  EXPECT_EQ(read.entries.back().path, path);
  EXPECT_EQ(read.entries.back().url, "https://deep.example/");
}

TEST(ChromiumBookmarks, TextsAreDecodedAndAFileCutShortOrNoUtf8IsRefused) {
  const FileRead escaped = read_chromium_bookmarks(
      R"({"roots": {"other": {"name": "O\"ther\\", "children": [)"
      R"({"type": "url", "name": "Tab\tsmile \ud83d\ude00 \u00e9", "url": "https:\/\/x.example\/?q=\"1\""}]}}})");
  EXPECT_EQ(described(escaped), "F O\"ther\\\n"
                                "B [O\"ther\\]|https://x.example/?q=\"1\"|Tab\tsmile \xf0\x9f\x98\x80 \xc3\xa9\n");

  // The last cut drops only the version number, the closing brace and two newlines. Every bookmark
  // is complete by then, yet the file must still be refused rather than read in part.
  for (size_t cut : {size_t{1}, size_t{200}, std::string_view(kBookmarks).size() / 2,
                     std::string_view(kBookmarks).size() - 4}) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(read_chromium_bookmarks(std::string_view(kBookmarks).substr(0, cut)).status,
              FileReadStatus::PARSE_FAILED);
  }

  const std::string before = "{\"roots\": {\n\"other\": {\"children\": [\n{\"type\": \"url\", \"name\": \"Caf";
  // In turn: a byte UTF-8 never uses, a lead byte without its continuation, an encoded surrogate,
  // and a three-byte sequence cut after two.
  for (const char* bad : {"\xff", "\xc3(", "\xed\xa0\x80", "\xe2\x82"}) {
    const FileRead read = read_chromium_bookmarks(before + bad + "\", \"url\": \"https://c.example/\"}]}}}");
    EXPECT_EQ(read.status, FileReadStatus::NOT_UTF8);
    EXPECT_EQ(read.bad_line, 3u);
    // The offset counts from 0 and names the start of the bad sequence, even where a later byte is
    // what breaks it.
    EXPECT_EQ(read.bad_byte, before.size());
  }
}

TEST(ChromiumBookmarks, OnlyFoldersAndBookmarksMakeEntries) {
  // A folder without children is still a folder: what follows it is its
  // sibling. Lists of lists, however deep, hold nothing.
  std::string deep = "1";
  // A reader that recursed once per list could run out of stack at this depth. The lists stand
  // first among the bar's children, so the reader must also come back to the right level to find
  // the folder after them.
  for (int i = 0; i < 100000; ++i) deep = "[" + deep;
  deep += std::string(100000, ']');
  const FileRead read = read_chromium_bookmarks(
      R"({"roots": {"bookmark_bar": {"name": "Bar", "children": [)" + deep +
      R"(, {"type": "folder"}]}, "other": {"name": "Other", "children": [)"
      R"({"name": "Bare", "type": "folder"}, {"name": "After", "type": "url", "url": "https://after.example/"},)"
      R"({"name": "Kind of none", "url": "https://none.example/"}, {"type": "url", "url": "https://u.example/",)"
      R"( "children": [{"type": "url", "url": "https://inside.example/"}]}]}}})");
  // A nameless folder keeps the separator with nothing after it. The item without a type is
  // dropped despite its address, and the children of a url item are ignored, so inside.example
  // does not show up.
  EXPECT_EQ(described(read), "F Bar (folders only)\n"
                             "F Bar / \n"
                             "F Other\n"
                             "F Other / Bare\n"
                             "B [Other]|https://after.example/|After\n"
                             "B [Other]|https://u.example/|\n");
  // With the lists as its only child the bar holds nothing, so the read succeeds with no entries.
  EXPECT_EQ(described(read_chromium_bookmarks(R"({"roots": {"bookmark_bar": {"children": [)" + deep + "]}}}")), "");
}

TEST(DefaultProfiles, AreTheOnesTheBrowsersStartWith) {
  TempDir home;
  const std::string chromium = home.file(".config/chromium");
  // Must run before the directory and its Local State are made: it checks the fallback to
  // "Default" when there is nothing to consult.
  EXPECT_EQ(chromium_default_profile(posix_file_ops(), home.path()), chromium + "/Default");
  std::filesystem::create_directories(chromium);
  write_file(chromium + "/Local State", R"({"profile": {"last_used": "Profile 2", "info_cache": {}}})");
  // The name in last_used is followed as it stands, although info_cache is empty and no such
  // directory was created.
  EXPECT_EQ(chromium_default_profile(posix_file_ops(), home.path()), chromium + "/Profile 2");

  struct Case {
    const char* name;
    const char* ini;  // none: no profiles.ini
    std::optional<std::string> profile;
  };
  const std::string dir = home.file(".mozilla/firefox");
  // The cases run down the order of preference. In the second, abc.default is listed first and
  // marked Default=1, yet the Install section wins. In the third, IsRelative=0 means the path is
  // taken as written instead of joined to the directory, and a carriage return left on the line
  // would end up in the path.
  const Case cases[] = {
      {"no profiles.ini", nullptr, std::nullopt},
      {"the install's choice",
       "[Profile1]\nName=default\nIsRelative=1\nPath=abc.default\nDefault=1\n\n"
       "[Profile0]\nName=default-esr\nIsRelative=1\nPath=xyz.default-esr\n\n"
       "[Install3B6073811A6ABF12]\nDefault=xyz.default-esr\nLocked=1\n\n[General]\nStartWithLastProfile=1\nVersion=2\n",
       dir + "/xyz.default-esr"},
      {"the profile marked default, with CRLF",
       "[General]\r\nStartWithLastProfile=1\r\n\r\n[Profile0]\r\nName=a\r\nIsRelative=1\r\nPath=a.first\r\n\r\n"
       "[Profile1]\r\nName=b\r\nIsRelative=0\r\nPath=/elsewhere/b.main\r\nDefault=1\r\n",
       std::string("/elsewhere/b.main")},
      {"else the first listed", "[Profile0]\nName=only\nIsRelative=1\nPath=only.one\n", dir + "/only.one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's profiles.ini, which would otherwise answer for a case that has
    // none.
    std::filesystem::remove_all(home.file(".mozilla"));
    if (c.ini) {
      std::filesystem::create_directories(dir);
      write_file(dir + "/profiles.ini", c.ini);
    }
    EXPECT_EQ(firefox_default_profile(posix_file_ops(), home.path()), c.profile);
  }
}

// A places.sqlite with one bookmark on the toolbar.
void make_places(const std::string& path) {
  sqlite3* db = nullptr;
  // ASSERT_ macros return from the function they stand in, so this helper has to return void, and
  // a failure here does not by itself stop the calling test.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Row 3 is the bookmark: its fk points to the moz_places row and its parent to the toolbar
  // folder, row 2. The titles differ on purpose of checking: the read gives "On the bar" from
  // moz_bookmarks, not "Bar" from moz_places.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT, title TEXT);"
                         "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER,"
                         " parent INTEGER, position INTEGER, title TEXT, guid TEXT);"
                         "INSERT INTO moz_places VALUES (1, 'https://bar.example/', 'Bar');"
                         "INSERT INTO moz_bookmarks VALUES (1, 2, NULL, 0, 0, '', 'root________'),"
                         " (2, 2, NULL, 1, 0, 'toolbar', 'toolbar_____'), (3, 1, 1, 2, 0, 'On the bar', 'b1');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

// The database grows by a byte each time it is looked at, `changes` times.
struct ChangingFile : FileOpsWrapper {
  ChangingFile(const std::string& path, int changes)
      : FileOpsWrapper(posix_file_ops()), path(path), changes(changes) {}
  // Only the reported size changes; the file itself is left alone. Other paths pass through
  // uncounted.
  int stat(const char* p, struct stat* st) override {
    const int r = FileOpsWrapper::stat(p, st);
    if (r == 0 && p == path) {
      ++looks;
      if (changes > 0) {
        --changes;
        // Adding the running count rather than 1 makes successive looks differ from each other:
        // +1, +2, +3. A fixed addition would look like a steady file from the second look on.
        st->st_size += looks;
      }
    }
    return r;
  }
  std::string path;
  int changes;
  int looks = 0;
};

TEST(FirefoxBookmarks, TheDatabaseIsCopiedAsOneSnapshotOrReportedInUse) {
  TempDir dir;
  const std::string places = dir.file("places.sqlite");
  make_places(places);
  FileRead read;
  ChangingFile once(places, 1);
  const StepStatus s = read_firefox_bookmarks(once, dir.path(), places, read);
  ASSERT_TRUE(s.ok()) << s.text;
  EXPECT_EQ(described(read), "F Bookmarks Toolbar\nB [Bookmarks Toolbar]|https://bar.example/|On the bar\n");
  // The first look reports one byte too many and the second the true size, so the first copy is
  // discarded; looks three and four agree and the second copy is kept.
  EXPECT_EQ(once.looks, 4);  // before and after each of two copies

  // Enough changes to outlast the reader's tries, so it has to give up with a message.
  ChangingFile always(places, 1000);
  EXPECT_EQ(read_firefox_bookmarks(always, dir.path(), places, read).text,
            places + " is in use (close Firefox or try again)");

  // A writer in rollback mode keeps its journal beside the database.
  write_file(places + "-journal", std::string(512, '\0'));
  // The plain file operations report a steady size, so the journal alone causes this refusal. It
  // is written last because it stays in the directory and would spoil the reads above.
  EXPECT_EQ(read_firefox_bookmarks(posix_file_ops(), dir.path(), places, read).text,
            places + " is in use (close Firefox or try again)");
}

TEST(FirefoxBookmarks, AFileThatIsNoPlacesDatabaseIsReportedNotRead) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* text;  // none: no file
    // Only a part of the message, searched for in the whole text.
    const char* why;
  };
  const Case cases[] = {
      {"missing", nullptr, "no such file"},
      {"not SQLite", "just text, long enough to be taken for a database header or not at all", "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own file name, so the missing one cannot find a file another case wrote.
    const std::string places = dir.file(std::string(c.name) + ".sqlite");
    if (c.text) write_file(places, c.text);
    FileRead read;
    const StepStatus s = read_firefox_bookmarks(posix_file_ops(), dir.path(), places, read);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.text.find(c.why), std::string::npos) << s.text;
  }
}

}  // namespace
