// list, find, export and import on a bookmarks file in a private directory.
#include "tools/shelfctl/cmd/export.h"
#include "tools/shelfctl/cmd/import.h"
#include "tools/shelfctl/cmd/list.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "tests/support/store_fixture.h"

namespace {

// Every URL line filed under a section, as a save can replace it.
const std::string kFiled =
    ":s0: Unclassified\n"
    ":s1: News\n"
    "s0 http://plain.example/ Plain\n"
    "s1 https://news.example/World News of\tthe World\n"
    "s1 https://b.example/ \xc3\x9c" "ber Caf\xc3\xa9\n";
// No header declares s7, so list and export leave this bookmark out. The tests here whose import
// saves over an existing file start from kFiled instead; kFile serves where the file is only read
// or must stay as it is.
const std::string kFile = kFiled + "s7 http://orphan.example/ Filed under no section\n";

// A home of its own for a test, with .morvu made but no bookmarks file in it. bm() only names the
// path, so a test that doesn't write the file runs against a missing one.
struct Dir {
  TempDir dir;
  std::string bm() const { return dir.file(".morvu/bm.txt"); }
  Dir() { std::filesystem::create_directory(dir.file(".morvu")); }
};

// Words match without regard to ASCII case, and all of them must match the same bookmark: "world"
// and "plain" each match one, but not the same one, so nothing is printed. "NEWS" finds one
// bookmark although two are filed under News, so the section's name is not searched. The tab
// inside a title is printed as a space, which keeps each line at three columns.
TEST(ListBookmarks, PrintsEveryFiledBookmarkOrThoseWithEveryWord) {
  Dir d;
  write_file(d.bm(), kFile);
  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  const Case cases[] = {
      {{},
       "Unclassified\tPlain\thttp://plain.example/\n"
       "News\tNews of the World\thttps://news.example/World\n"
       "News\t\xc3\x9c" "ber Caf\xc3\xa9\thttps://b.example/\n"},
      {{"NEWS"}, "News\tNews of the World\thttps://news.example/World\n"},
      // Each word in the title or in the URL.
      {{"world", "HTTPS"}, "News\tNews of the World\thttps://news.example/World\n"},
      {{"world", "plain"}, ""},
      // Bytes beyond ASCII compare as they are.
      {{"caf\xc3\xa9"}, "News\t\xc3\x9c" "ber Caf\xc3\xa9\thttps://b.example/\n"},
      {{"\xc3\xbc" "ber"}, ""},
      {{"orphan"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    CommandIo io;
    // As grep does, a search that finds nothing exits 1.
    EXPECT_EQ(list_bookmarks(posix_file_ops(), d.bm(), c.words, false, io), c.out.empty() ? kExitFailed : kExitOk) << io.err;
    EXPECT_EQ(io.out, c.out);
  }
}

TEST(ListBookmarks, JsonCarriesTheSameBookmarks) {
  Dir d;
  // The added line stands last in the file but comes out at index 1, because bookmarks are listed
  // section by section and it belongs to s0. The byte \xff is not valid UTF-8; JSON must be, so
  // the title is expected with U+FFFD (ef bf bd) in its place.
  write_file(d.bm(), std::string(kFile) + "s0 http://q.example/\"x\" Quote \" back\\slash \xff bad byte\n");
  CommandIo io;
  ASSERT_EQ(list_bookmarks(posix_file_ops(), d.bm(), {}, true, io), kExitOk) << io.err;
  ASSERT_TRUE(io.out.ends_with("\n"));
  simdjson::dom::parser parser;
  simdjson::dom::array json;
  // get() returns simdjson's error code, which is 0 on success, hence the ASSERT_FALSE.
  ASSERT_FALSE(parser.parse(io.out).get_array().get(json)) << io.out;
  // Three bookmarks of kFiled and the added one; the orphan under s7 is missing here as well.
  ASSERT_EQ(json.size(), 4u) << io.out;
  const auto text = [&](size_t i, const char* key) { return std::string(json.at(i)[key].get_string().value()); };
  EXPECT_EQ(text(1, "section"), "Unclassified");
  EXPECT_EQ(text(1, "title"), "Quote \" back\\slash \xef\xbf\xbd bad byte");
  EXPECT_EQ(text(1, "url"), "http://q.example/\"x\"");
  EXPECT_EQ(json.at(1).get_object().value().size(), 3u);
  // Unlike the plain listing, JSON keeps the tab of the title, since it can be escaped there.
  EXPECT_EQ(text(2, "title"), "News of\tthe World");

  // A search without a match still prints a complete, empty array, so a program can parse the
  // output whatever the exit status is.
  CommandIo none;
  ASSERT_EQ(list_bookmarks(posix_file_ops(), d.bm(), {"nothing-matches"}, true, none), kExitFailed);
  EXPECT_EQ(none.out, "[\n]\n");
}

TEST(ListBookmarks, AMissingFileHoldsNoBookmarksAndIsNotCreated) {
  Dir d;
  // An import would convert this old file, as a later test shows. Listing neither shows its
  // bookmark nor converts it: the output stays empty and no bm.txt appears.
  write_file(d.dir.file(".morvu/bookmarks.html"), "<li><A HREF=\"http://old.example/\">Old</A>\n");
  for (const bool json : {false, true}) {
    CommandIo io;
    EXPECT_EQ(list_bookmarks(posix_file_ops(), d.bm(), {}, json, io), kExitOk) << io.err;
    EXPECT_EQ(io.out, json ? "[\n]\n" : "");
  }
  EXPECT_FALSE(exists(d.bm()));
}

// Two folders and five links, of which the javascript: one is skipped on import. Merged into
// kFiled, the folder News falls together with section s1 and its first link is a duplicate;
// new.example, loose.example and later.example are added, and Later becomes s2. Merged into
// nothing, it gives two sections and four URLs. The counts expected in the tests below follow from
// this, so a change here changes them too.
constexpr const char* kBrowserFile =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
    "<DT><H3>News</H3>\n<DL><p>\n"
    "<DT><A HREF=\"https://news.example/World\">Already there</A>\n"
    "<DT><A HREF=\"https://new.example/\">New one</A>\n"
    "<DT><A HREF=\"javascript:void(0)\">Bookmarklet</A>\n"
    "</DL><p>\n"
    "<DT><A HREF=\"http://loose.example/\">Loose</A>\n"
    "<DT><H3>Later</H3>\n<DL><p>\n<DT><A HREF=\"http://later.example/\">L</A>\n</DL><p>\n"
    "</DL>\n";

TEST(ImportBookmarks, MergesSavesAndKeepsTheFileBeforeAsBackup) {
  Dir d;
  // The 300 extra bytes make the file long enough for the save to keep it as the backup.
  const std::string before = std::string(kFiled) + std::string(300, 's') + "0 http://pad.example/ padding\n";
  write_file(d.bm(), before);
  write_file(d.dir.file("in.html"), kBrowserFile);
  CommandIo io;
  ASSERT_EQ(import_bookmarks(d.bm(), d.dir.file("in.html"), io, posix_file_ops()), kExitOk) << io.err;
  EXPECT_EQ(io.out, "imported: 1 section added, 3 URLs added, 1 duplicate left out, 1 URL skipped\n");
  EXPECT_EQ(read_file(d.bm() + ".bak"), before);
  const std::string after = read_file(d.bm());
  EXPECT_NE(after.find(":s2: Later\n"), std::string::npos) << after;
  EXPECT_NE(after.find("s1 https://new.example/ New one\n"), std::string::npos) << after;
  // The link outside both folders goes to the first section, s0.
  EXPECT_NE(after.find("s0 http://loose.example/ Loose\n"), std::string::npos) << after;
  EXPECT_NE(after.find("s2 http://later.example/ L\n"), std::string::npos) << after;

  // A second import adds nothing and leaves the file and its backup alone.
  struct stat st {};
  ASSERT_EQ(stat(d.bm().c_str(), &st), 0);
  // The four usable links are all in the file by now, so they count as duplicates, and the
  // javascript: link is skipped once more.
  CommandIo again;
  ASSERT_EQ(import_bookmarks(d.bm(), d.dir.file("in.html"), again, posix_file_ops()), kExitOk) << again.err;
  EXPECT_EQ(again.out, "imported: 0 sections added, 0 URLs added, 4 duplicates left out, 1 URL skipped\n");
  struct stat st2 {};
  ASSERT_EQ(stat(d.bm().c_str(), &st2), 0);
  // A save puts a new file in place, so the same inode number shows that no save took place. The
  // backup tells the same: a second save would have put the merged text there instead of the text
  // from before the first import.
  EXPECT_EQ(st2.st_ino, st.st_ino);
  EXPECT_EQ(read_file(d.bm() + ".bak"), before);
}

TEST(ImportBookmarks, StartsFromWhatTheServerWouldLoad) {
  struct Case {
    const char* name;
    const char* old_file;  // ~/.morvu/bookmarks.html, or none
    std::string after;
  };
  // bm.txt is missing in both cases. In the empty account no Unclassified section is made: News
  // becomes s0, and the loose link lands there as the first section. With the old HTML file, its
  // bookmark is converted first into Unclassified as s0, so the loose link follows it there and
  // News moves to s1.
  const Case cases[] = {
      {"an empty account", nullptr,
       ":s0: News\n:s1: Later\ns0 https://news.example/World Already there\ns0 https://new.example/ New one\n"
       "s0 http://loose.example/ Loose\ns1 http://later.example/ L\n"},
      {"an old HTML file still to convert", "<li><A HREF=\"http://old.example/\">Old</A>\n",
       ":s0: Unclassified\n:s1: News\n:s2: Later\ns0 http://old.example/ Old\ns0 http://loose.example/ Loose\n"
       "s1 https://news.example/World Already there\ns1 https://new.example/ New one\n"
       "s2 http://later.example/ L\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dir d;
    if (c.old_file) write_file(d.dir.file(".morvu/bookmarks.html"), c.old_file);
    write_file(d.dir.file("in.html"), kBrowserFile);
    CommandIo io;
    ASSERT_EQ(import_bookmarks(d.bm(), d.dir.file("in.html"), io, posix_file_ops()), kExitOk) << io.err;
    EXPECT_EQ(read_file(d.bm()), c.after);
  }
}

// Changes the bookmarks file once, as a server saving a bookmark would:
// while the import merges (at the first look at the file after it was read)
// or while the saver writes the new generation (at its first sync).
class ChangedMeanwhile : public FileOpsWrapper {
 public:
  // WHILE_MERGING is set off by stat, but only once open has seen the file read; WHILE_SAVING is
  // set off by fsync alone and needs no earlier call.
  enum When { WHILE_MERGING, WHILE_SAVING };
  ChangedMeanwhile(When when, std::string path, std::string text)
      : FileOpsWrapper(posix_file_ops()), when_(when), path_(std::move(path)), text_(std::move(text)) {}
  int open(const char* p, int flags, mode_t mode) override {
    // O_RDONLY is 0 on Linux, so it can't be tested as a bit; the access mode has to be masked out
    // and compared. Only the path exactly as given to the constructor counts.
    if (path_ == p && (flags & O_ACCMODE) == O_RDONLY) read_ = true;
    return FileOpsWrapper::open(p, flags, mode);
  }
  int stat(const char* p, struct stat* st) override {
    // A stat before the read must not set off the change, or the import would simply load the
    // changed text and have nothing to merge again. The change comes before the call is passed on,
    // so this same look already sees the new file.
    if (when_ == WHILE_MERGING && read_ && path_ == p) change();
    return FileOpsWrapper::stat(p, st);
  }
  int fsync(int fd) override {
    // At this point the new generation is written but not yet in place, so the save has to notice
    // that the file it is about to replace is no longer the one the import read.
    if (when_ == WHILE_SAVING) change();
    return FileOpsWrapper::fsync(fd);
  }

 private:
  // Runs once per object, so the second round of the import finds the file at rest and can finish.
  // The rename puts the new text there in one step and as another file, so the import meets either
  // the old text or the new one, not a part of it.
  void change() {
    if (done_) return;
    done_ = true;
    const std::string temp = path_ + ".meanwhile";
    write_file(temp, text_);
    EXPECT_EQ(::rename(temp.c_str(), path_.c_str()), 0);
  }

  When when_;
  std::string path_;
  std::string text_;
  bool read_ = false;
  bool done_ = false;
};

TEST(ImportBookmarks, AFileChangedDuringTheImportIsReadAndMergedAgain) {
  for (const auto when : {ChangedMeanwhile::WHILE_MERGING, ChangedMeanwhile::WHILE_SAVING}) {
    SCOPED_TRACE(when == ChangedMeanwhile::WHILE_MERGING ? "while merging" : "while saving");
    Dir d;
    write_file(d.bm(), kFiled);
    write_file(d.dir.file("in.html"), kBrowserFile);
    // Long enough that the save keeps it as the backup.
    const std::string meanwhile =
        std::string(kFiled) + "s0 http://meanwhile.example/ Added meanwhile" + std::string(300, '.') + "\n";
    ChangedMeanwhile fs(when, d.bm(), meanwhile);
    CommandIo io;
    ASSERT_EQ(import_bookmarks(d.bm(), d.dir.file("in.html"), io, fs), kExitOk) << io.err;
    // The import succeeds, yet err is not empty: it carries the note about the second round.
    EXPECT_NE(io.err.find("changed during the import; merging again"), std::string::npos) << io.err;
    const std::string after = read_file(d.bm());
    EXPECT_NE(after.find("s0 http://meanwhile.example/ Added meanwhile"), std::string::npos) << after;
    EXPECT_NE(after.find("s1 https://new.example/ New one\n"), std::string::npos) << after;
    // The backup holds the text that the second merge started from, not the kFiled that the first
    // one read; otherwise the bookmark added meanwhile would be missing from the backup.
    EXPECT_EQ(read_file(d.bm() + ".bak"), meanwhile);
    // The round given up during its save must not leave its temporary file behind.
    EXPECT_FALSE(exists(d.bm() + ".tmp"));
  }
}

// A server that read the file in the same clock tick as the import's save,
// or whose file's time runs ahead of the clock, still takes the new
// generation for a change: it is another file.
TEST(ImportBookmarks, AServerThatReadTheOldGenerationReloadsTheNewOne) {
  Dir d;
  write_file(d.bm(), kFiled);
  write_file(d.dir.file("in.html"), kBrowserFile);
  struct stat st {};
  ASSERT_EQ(stat(d.bm().c_str(), &st), 0);
  // An hour ahead and at the last nanosecond, so the file the import saves now has an older time
  // than the one the server read. A server that only looked for a later time would miss it.
  const timespec ahead{st.st_mtim.tv_sec + 3600, 999999999};
  const timespec times[2] = {ahead, ahead};
  ASSERT_EQ(utimensat(AT_FDCWD, d.bm().c_str(), times, 0), 0);
  BmStore server;
  server.bm_path = d.bm();
  // The first refresh loads the file, and the second finds nothing new. That second one shows that
  // the odd time alone causes no reload, so the reload after the import is due to the import.
  ASSERT_EQ(bm_refresh(server), REFRESH_RELOADED);
  ASSERT_EQ(bm_refresh(server), REFRESH_KEPT);
  CommandIo io;
  ASSERT_EQ(import_bookmarks(d.bm(), d.dir.file("in.html"), io, posix_file_ops()), kExitOk) << io.err;
  EXPECT_EQ(bm_refresh(server), REFRESH_RELOADED);
  // kFiled holds three URLs and the import adds three, so more than three means that the server
  // has read the merged file.
  EXPECT_GT(server.url_count(), 3u);
}

TEST(ImportBookmarks, WhatIsNoBookmarkFileIsRefusedAndChangesNothing) {
  struct Case {
    const char* name;
    std::string input;  // written to in.html; "" with no file made
    std::string error;  // the start of the message after "shelfctl: "
  };
  std::string random(65536, '\0');
  // A fixed seed gives the same bytes in each run. The unsigned product wraps modulo 2^32 by
  // definition, and the shift keeps the top eight bits: the first step gives 3429651764, so the
  // first byte is 0xcc.
  uint32_t x = 7;
  for (char& c : random) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  const Case cases[] = {
      {"random bytes", random, "IN is not a bookmark file: it does not begin with <!DOCTYPE NETSCAPE-Bookmark-file-1>"},
      {"an ELF file", read_file("/proc/self/exe"), "IN is not a bookmark file"},
      {"a plain web page", "<!DOCTYPE html><title>Docs</title><h3>Part</h3><a href=\"mailto:a@example.org\">m</a>",
       "IN is not a bookmark file"},
      {"an empty file", "\x01", "IN is not a bookmark file"},
      {"a bookmark file without bookmarks", "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<H1>Bookmarks</H1>\n<DL><p>\n</DL>\n",
       "IN holds no bookmarks or folders; nothing was imported"},
      {"a missing file", "", "cannot read IN: No such file or directory"},
      {"folders nested a million deep",
       "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n" + [] {
         // Each level takes 23 bytes and is never closed, so the input is about 23 MB. Unlike the
         // folders beyond 64 in the summary test, which are merged into the one around them, lists
         // beyond 1000 make the import refuse the whole file.
         std::string deep;
         for (int i = 0; i < 1000000; ++i) deep += "<DT><H3>F</H3>\n<DL><p>\n";
         return deep;
       }(),
       "IN nests its folders deeper than 1000 lists; nothing was imported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dir d;
    write_file(d.bm(), kFile);
    const std::string in = d.dir.file("in.html");
    // An empty input means that no file is made, so the case of a file that exists but is empty
    // needs a mark of its own: "\x01" is written as "".
    if (!c.input.empty()) write_file(in, c.input == "\x01" ? "" : c.input);
    CommandIo io;
    EXPECT_EQ(import_bookmarks(d.bm(), in, io, posix_file_ops()), kExitFailed);
    EXPECT_EQ(io.out, "");
    std::string error = c.error;
    // IN stands for the path, which is known only once the directory exists. Each expected error
    // must contain it, because replace throws when find returns npos.
    error.replace(error.find("IN"), 2, in);
    EXPECT_TRUE(io.err.starts_with("shelfctl: " + error)) << io.err;
    // The orphan line is still there too, which a save would not have kept in place unnoticed; the
    // missing backup also shows that none was begun.
    EXPECT_EQ(read_file(d.bm()), kFile);
    EXPECT_FALSE(exists(d.bm() + ".bak"));
  }
}

TEST(ImportBookmarks, AnyHtmlTakesAPagesLinks) {
  Dir d;
  write_file(d.dir.file("page.html"),
             "<!DOCTYPE html><h1>Links</h1><a href=\"#top\">top</a><a href=\"https://a.example/\">A</a>");
  CommandIo io;
  ImportOptions options(d.dir.file("page.html"));
  // Lifts the demand for the bookmark doctype, without which the web page in the test above was
  // refused. The heading makes no folder, so the link goes to a new section Unclassified, and
  // "#top", which is only a place within the page, is counted as skipped.
  options.any_html = true;
  ASSERT_EQ(import_bookmarks(d.bm(), options, io, posix_file_ops()), kExitOk) << io.err;
  EXPECT_EQ(io.out, "imported: 1 section added, 1 URL added, 0 duplicates left out, 1 URL skipped\n");
  EXPECT_EQ(read_file(d.bm()), ":s0: Unclassified\ns0 https://a.example/ A\n");
}

// `depth` folders inside each other, each with one bookmark.
std::string nested_file(size_t depth) {
  std::string html = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
  // The lists are left open, so each folder lies inside the one before. The number in the URL
  // keeps the bookmarks apart; with equal URLs, those merged into one folder would count as
  // duplicates.
  for (size_t i = 1; i <= depth; ++i)
    html += "<DT><H3>L</H3>\n<DL><p>\n<DT><A HREF=\"https://l.example/" + std::to_string(i) + "\">B</A>\n";
  return html;
}

TEST(ImportBookmarks, TheSummaryNamesEachCountInWordsOrJson) {
  struct Case {
    const char* name;
    std::string html;
    bool json;
    std::string out;
  };
  // With kMaxFolderDepth at 64, the last case nests 66 folders: 64 become sections although all
  // are called L, the two deeper ones are merged, and all 66 bookmarks are kept. The words mention
  // deep folders only when there are some, while the JSON has the field even at 0.
  const Case cases[] = {
      {"words", kBrowserFile, false, "imported: 2 sections added, 4 URLs added, 0 duplicates left out, 1 URL skipped\n"},
      {"json", kBrowserFile, true,
       "{\"duplicates\":0,\"folders_too_deep\":0,\"sections_added\":2,\"skipped\":1,\"source\":\"IN\","
       "\"urls_added\":4}\n"},
      {"folders too deep", nested_file(kMaxFolderDepth + 2), false,
       "imported: 64 sections added, 66 URLs added, 0 duplicates left out, 0 URLs skipped, 2 folders nested deeper "
       "than 64 merged into the folder around it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dir d;
    const std::string in = d.dir.file("in.html");
    write_file(in, c.html);
    ImportOptions options(in);
    options.json = c.json;
    CommandIo io;
    ASSERT_EQ(import_bookmarks(d.bm(), options, io, posix_file_ops()), kExitOk) << io.err;
    std::string out = c.out;
    // Only the JSON names its source; the summaries in words have no IN to replace.
    if (const size_t at = out.find("IN"); at != std::string::npos) out.replace(at, 2, in);
    EXPECT_EQ(io.out, out);
  }
}

TEST(ExportBookmarks, WritesTheFileWholeOrToStandardOutput) {
  Dir d;
  write_file(d.bm(), kFile);
  CommandIo to_out;
  // An empty path means standard output, which here is collected in io.out.
  ASSERT_EQ(export_bookmarks(posix_file_ops(), d.bm(), "", to_out), kExitOk) << to_out.err;
  EXPECT_EQ(to_out.out.rfind("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n", 0), 0u);
  EXPECT_EQ(to_out.out.find("orphan"), std::string::npos);
  CommandIo to_file;
  ASSERT_EQ(export_bookmarks(posix_file_ops(), d.bm(), d.dir.file("out.html"), to_file), kExitOk) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(read_file(d.dir.file("out.html")), to_out.out);
  CommandIo nowhere;
  // Missing directories are not made for the export; it fails instead.
  EXPECT_EQ(export_bookmarks(posix_file_ops(), d.bm(), d.dir.file("no/such/dir/out.html"), nowhere), kExitFailed);
  EXPECT_EQ(nowhere.err.rfind("shelfctl: ", 0), 0u) << nowhere.err;
}

}  // namespace

namespace {

// In a directory others can write, such as /tmp, another user may plant a
// link to one of the user's files, a FIFO they read, or a set-user-id file
// of theirs: the export writes over and through none of them.
TEST(ExportBookmarks, NothingOfAnotherUsersInADirectoryOthersCanWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's files";
  constexpr uid_t kNobody = 65534;
  Dir d;
  write_file(d.bm(), kFiled);
  TempDir shared;
  // World-writable with the sticky bit, as /tmp usually is.
  ASSERT_EQ(chmod(shared.path().c_str(), 01777), 0);
  const std::string mine = d.dir.file("mine.txt");
  write_file(mine, "the user's own\n");
  struct Case {
    const char* what;
    std::function<void(const std::string&)> plant;
  };
  const Case cases[] = {
      {"a link to the user's file",
       [&](const std::string& p) {
         ASSERT_EQ(symlink(mine.c_str(), p.c_str()), 0);
         // lchown changes the owner of the link itself; chown would follow it and give away
         // mine.txt.
         ASSERT_EQ(lchown(p.c_str(), kNobody, kNobody), 0);
       }},
      {"a FIFO",
       [](const std::string& p) {
         ASSERT_EQ(mkfifo(p.c_str(), 0666), 0);
         ASSERT_EQ(chown(p.c_str(), kNobody, kNobody), 0);
       }},
      {"a set-user-id file",
       [](const std::string& p) {
         write_file(p, "theirs\n");
         ASSERT_EQ(chown(p.c_str(), kNobody, kNobody), 0);
         // The mode comes after the owner, because on Linux a chown can clear the set-user-id bit.
         ASSERT_EQ(chmod(p.c_str(), 04777), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string planted = shared.file("out.html");
    // All cases plant under the same name. remove takes away a link itself and leaves its target.
    std::filesystem::remove(planted);
    c.plant(planted);
    struct stat before {};
    ASSERT_EQ(lstat(planted.c_str(), &before), 0);
    // Whatever an export wrote into the FIFO would wait here for its reader.
    const int reader = S_ISFIFO(before.st_mode) ? open(planted.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    CommandIo io;
    EXPECT_EQ(export_bookmarks(posix_file_ops(), d.bm(), planted, io), kExitFailed);
    EXPECT_EQ(io.err, "shelfctl: cannot write " + planted +
                          ": Another user's, in a directory others can write; left as it is\n");
    struct stat after {};
    ASSERT_EQ(lstat(planted.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // Only the regular file is read back here: opening the FIFO this way would wait for a writer,
    // and the link's target is checked below through its own path.
    if (S_ISREG(before.st_mode)) {
      EXPECT_EQ(read_file(planted), "theirs\n");
    }
    if (reader >= 0) {
      char byte;
      // 0 is the end of file: nothing was written and no writer is connected. A byte left by an
      // export would give 1.
      EXPECT_EQ(read(reader, &byte, 1), 0);
      close(reader);
    }
    EXPECT_EQ(read_file(mine), "the user's own\n");
    // The planted file is the only entry, so the refused export left no temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared.path()), {}), 1);
  }

  // The user's own set-user-id file there is replaced, without the bit.
  const std::string own = shared.file("own.html");
  write_file(own, "old");
  ASSERT_EQ(chmod(own.c_str(), 04755), 0);
  CommandIo io;
  ASSERT_EQ(export_bookmarks(posix_file_ops(), d.bm(), own, io), kExitOk) << io.err;
  struct stat st {};
  ASSERT_EQ(stat(own.c_str(), &st), 0);
  // The mask includes the set-user-id bit, so a mode kept whole would show as 04755 and fail. The
  // ordinary permissions are carried over.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST(ExportBookmarks, FollowsALinkAndWritesThroughFifosAndDevices) {
  Dir d;
  write_file(d.bm(), kFile);
  CommandIo expected;
  ASSERT_EQ(export_bookmarks(posix_file_ops(), d.bm(), "", expected), kExitOk);

  // A link is kept and its target replaced, by a new file.
  const std::string target = d.dir.file("real.html");
  write_file(target, "old");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(stat(target.c_str(), &before), 0);
  std::filesystem::create_directory(d.dir.file("links"));
  // The target is relative to the directory of the link, not to the one the test runs in, so the
  // export must resolve it from links/ to reach real.html.
  std::filesystem::create_symlink("../real.html", d.dir.file("links/out.html"));
  CommandIo io;
  ASSERT_EQ(export_bookmarks(posix_file_ops(), d.bm(), d.dir.file("links/out.html"), io), kExitOk) << io.err;
  EXPECT_TRUE(std::filesystem::is_symlink(d.dir.file("links/out.html")));
  EXPECT_EQ(read_file(target), expected.out);
  struct stat after {};
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  // Another inode shows that the target was replaced rather than written over in place; the new
  // file must still take over the mode 0640 of the old one.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u);

  // A link to a file not there yet makes it.
  std::filesystem::create_symlink("made.html", d.dir.file("dangling.html"));
  ASSERT_EQ(export_bookmarks(posix_file_ops(), d.bm(), d.dir.file("dangling.html"), io), kExitOk) << io.err;
  EXPECT_EQ(read_file(d.dir.file("made.html")), expected.out);
  EXPECT_TRUE(std::filesystem::is_symlink(d.dir.file("dangling.html")));

  // A FIFO of the test's own is written through, never replaced.
  const std::string fifo = d.dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string through;
  // Opening a FIFO for reading waits for a writer and the other way round, so the reader needs a
  // thread of its own. The text it stores may be looked at only after the join.
  std::thread reader([&] { through = read_file(fifo); });
  ASSERT_EQ(export_bookmarks(posix_file_ops(), d.bm(), fifo, io), kExitOk) << io.err;
  reader.join();
  EXPECT_EQ(through, expected.out);
  struct stat st {};
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A device is written through and stays a device. As root the device is
  // a null device of the test's own, so that an export that replaced its
  // target would replace nothing of the machine's; anyone else cannot
  // replace /dev/null, nor make a device.
  TempDir devices;
  std::string device = devices.file("null");
  if (mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
    ASSERT_NE(geteuid(), 0u) << "root could not make a device of its own";
    device = "/dev/null";
  }
  ASSERT_EQ(export_bookmarks(posix_file_ops(), d.bm(), device, io), kExitOk) << io.err;
  ASSERT_EQ(lstat(device.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  CommandIo directory;
  EXPECT_EQ(export_bookmarks(posix_file_ops(), d.bm(), d.dir.path(), directory), kExitFailed);
  EXPECT_NE(directory.err.find("Is a directory"), std::string::npos) << directory.err;
  // The six are .morvu, real.html, links, made.html, dangling.html and fifo. The iterator doesn't
  // go into subdirectories, and the device lives in another directory, so a further file made here
  // by the test changes this number.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.dir.path()), {}), 6)
      << "no temporary file left behind";
}

}  // namespace
