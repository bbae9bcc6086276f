/*
 * Checks the bookmark file in both directions: the exact bytes bm_save writes for stores built in
 * memory, and the store bm_load builds from text written by hand or generated. Each test works in
 * a TempDir of its own, where store_in() gives a store whose bm_path the helpers read and write
 * directly. Two stores made for one directory share that path, so a second store can load what the
 * first one saved. Random and very large files then check that saving and loading agree.
 */
#include "store/bm_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "store/line_reader.h"
#include "tests/support/store_fixture.h"

namespace {
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Deleting section 1 leaves keys 0 and 2; saving turns 2 into 1, so the news URLs are written as
// "s1". An empty title leaves a space at the end of the line, and an empty URL leaves two spaces
// in a row.
TEST(BmSave, SectionLinesThenUrlsGroupedBySection) {
  TempDir dir;
  BmStore store = store_in(dir);
  store.section_add("Unclassified");
  store.section_add("Gone");
  store.section_add("News and views");
  store.url_add(2, "http://news/1", "First  news");
  store.url_add(0, "http://plain/", "");
  store.url_add(1, "http://gone/", "G");
  store.url_add(7, "http://orphan/", "O");
  store.url_add(2, "", "Second news");
  store.section_delete(1);
  ASSERT_EQ(bm_save(store), SAVE_OK);
  EXPECT_EQ(read_file(store.bm_path),
            ":s0: Unclassified\n:s1: News and views\n"
            "s0 http://plain/ \n"
            "s1 http://news/1 First  news\ns1  Second news\n");
  // Left out of the file, the orphan stays in memory until the next load.
  EXPECT_EQ(store.url_find(4)->url(), "http://orphan/");
}

TEST(BmSave, StoreWithoutSectionsGetsUnclassified) {
  TempDir dir;
  BmStore store = store_in(dir);
  store.url_add(0, "http://a/", "A");
  ASSERT_EQ(bm_save(store), SAVE_OK);
  EXPECT_EQ(read_file(store.bm_path), ":s0: Unclassified\ns0 http://a/ A\n");

  // Saves over the same file, so the result is read through the first store's path. Having no URLs
  // does not add "Unclassified"; having no sections does.
  BmStore sections_only = store_in(dir);
  sections_only.section_add("X");
  sections_only.section_add("Y");
  ASSERT_EQ(bm_save(sections_only), SAVE_OK);
  EXPECT_EQ(read_file(store.bm_path), ":s0: X\n:s1: Y\n");
}

TEST(BmLoad, HandEditedFiles) {
  struct Case {
    const char* file;
    const char* store;      // describe() of the loaded store
    const char* messages;   // what went to standard output
  };
  // Sections are expected as "key:title" and URLs as "key>section:url|title". A section's key is
  // its position in the file, whatever number the line has, while a URL keeps its number: ":s5:
  // Only" becomes 0 and its URL still says 5. Numbers too large for an int end at its limits. In
  // "s 5 u t" the first space is the one after "s", so the URL is "5" and the title "u t".
  const Case cases[] = {
      {":s5: Only\ns5 http://a/ A\n", "0:Only\n1>5:http://a/|A\n", ""},
      {":s3: Three\n:s1: One\ns1 http://a/ A\n", "0:Three\n1:One\n1>1:http://a/|A\n", ""},
      {"s0 http://a/ a title  with   spaces \n", "1>0:http://a/|a title  with   spaces \n", ""},
      {"s0 http://a/ no line feed", "1>0:http://a/|no line feed\n", ""},
      {"s0 http://a/\n", "1>0:http://a/|\n", ""},
      {"s0  empty url\n", "1>0:|empty url\n", ""},
      // The number is read like strtol reads it, from right after the "s".
      {"s 5 u t\ns-2 u t\nsx u t\ns+7z u t\n", "1>5:5|u t\n2>-2:u|t\n3>0:u|t\n4>7:u|t\n", ""},
      {"s99999999999 u t\ns-99999999999 u t\n", "1>2147483647:u|t\n2>-2147483648:u|t\n", ""},
      {"s0 a t\n:s0: A\ns0 b t\n:s9: B\n", "0:A\n1:B\n1>0:a|t\n2>0:b|t\n", ""},
      {":s0: \n:s\n:s0:NoSpace\n:s1: last", "0:\n1:\n2:\n3:last\n", ""},
      {"\n:x\nhttp://a/ A\n:s0: Ok\n", "0:Ok\n",
       "Syntax error in bookmarks file:\n \nSyntax error in bookmarks file:\n :x\n"
       "Syntax error in bookmarks file:\n http://a/ A\n"},
      // Without its first space a URL line has no URL to take.
      {"shttp://a/\n", "", "Syntax error in bookmarks file:\n shttp://a/\n"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    BmStore store = store_in(dir);
    write_file(store.bm_path, c.file);
    CaptureStdout();
    // Lines with syntax errors are reported on standard output and skipped; the load still returns
    // 0 and keeps the others.
    const int result = bm_load(store);
    EXPECT_EQ(GetCapturedStdout(), c.messages) << c.file;
    EXPECT_EQ(result, 0) << c.file;
    EXPECT_EQ(describe(store), c.store) << c.file;
  }
}

TEST(BmLoad, LinesOfAnyLengthAcrossReads) {
  TempDir dir;
  BmStore store = store_in(dir);
  const std::string long_title(3 << 20, 'x');  // longer than one read
  std::string file = ":s0: S\n";
  // URL keys start at 1 and i at 0, so key 12345 has title 12344 below.
  for (int i = 0; i < 20000; ++i) file += "s0 http://u/" + std::to_string(i) + " title " + std::to_string(i) + "\n";
  file += "s0 http://long/ " + long_title + "\n";
  // The text before the title is 16 characters long, which makes the line exactly 200 without its
  // line feed; the next one has 15 and comes to 63.
  file += "s0 http://u/200 " + std::string(200 - 16, 'y') + "\n";
  file += "s0 http://u/63 " + std::string(63 - 15, 'z') + "\n";
  write_file(store.bm_path, file);
  ASSERT_EQ(bm_load(store), LOAD_OK);
  ASSERT_EQ(store.url_count(), 20003u);
  EXPECT_EQ(store.url_find(12345)->title(), "title 12344");
  EXPECT_EQ(store.url_find(20001)->title(), long_title);
  EXPECT_EQ(store.url_find(20002)->title().size(), 200u - 16);
  EXPECT_EQ(store.url_find(20003)->title().size(), 63u - 15);
  ASSERT_EQ(bm_save(store), SAVE_OK);
  // The file was already in the form bm_save writes, so it must come back byte for byte.
  EXPECT_EQ(read_file(store.bm_path), file);
}

TEST(ReadLine, LinesKeepTheirLineFeedAndTheLastMayLackIt) {
  TempDir dir;
  const std::string path = dir.file("lines");
  write_file(path, "one\n\nthree\nlast");
  const int fd = ::open(path.c_str(), O_RDONLY);
  LineReader in(posix_file_ops(), fd);
  std::vector<std::string> lines;
  while (auto line = read_line(in)) lines.emplace_back(*line);
  ::close(fd);
  // The loop ends on a read error as well as at the end of the file; this tells the two apart.
  EXPECT_FALSE(in.failed());
  // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "\n", "three\n", "last"}));
}

// Sections with their titles, each followed by its URLs in order.
std::string filing(const BmStore& store) {
  std::string out;
  // Compares by position and leaves keys out: the file groups URLs by section, so a reload numbers
  // them in another order. Orphans do not appear, just as they are not in the file.
  const SectionGroups groups(store);
  for (size_t i = 0; i < store.sections().size(); ++i) {
    out += "[" + store.sections()[i].title + "]\n";
    for (const BmUrl* u : groups.urls_of(i)) out += std::string(u->url()) + " " + std::string(u->title()) + "\n";
  }
  return out;
}

TEST(BmFile, WhatIsSavedLoadsBackTheSame) {
  std::mt19937 rng(3);
  // No text holds a line feed and no URL a space, since the line format could not carry them.
  const std::vector<std::string> titles = {"", " ", "Plain", "two  spaces", " lead", "trail ", "é ü <b>&amp;"};
  const std::vector<std::string> urls = {"", "http://a/", "https://b.example/x?y=1&z=%20", "ftp://c/d"};
  for (int run = 0; run < 60; ++run) {
    TempDir dir;
    BmStore store = store_in(dir);
    for (int step = 0; step < 80; ++step) {
      const int pick = static_cast<int>(rng() % 10);
      // Reaches up to two past the last key given out, so some URLs are filed under sections that
      // do not exist and some deletions find nothing.
      const int sec = static_cast<int>(rng() % (store.section_counter() + 2));
      if (pick < 5) store.url_add(sec, urls[rng() % urls.size()], titles[rng() % titles.size()]);
      else if (pick < 7) store.section_add(titles[rng() % titles.size()]);
      else if (pick < 8) store.url_delete(static_cast<int>(rng() % (store.url_counter() + 1)));
      else if (pick < 9) store.section_delete(sec);
      else store.url_set_section(static_cast<int>(rng() % (store.url_counter() + 1)), sec);
    }
    ASSERT_EQ(bm_save(store), SAVE_OK);
    const std::string file = read_file(store.bm_path);
    BmStore loaded = store_in(dir);
    ASSERT_EQ(bm_load(loaded), LOAD_OK);
    // The store is compared after its save, which has renumbered its sections and added
    // "Unclassified" if there were none, as the loaded one has them.
    ASSERT_EQ(filing(loaded), filing(store)) << file;
    // Saving what was loaded must change nothing, even though the URL keys may differ.
    ASSERT_EQ(bm_save(loaded), SAVE_OK);
    ASSERT_EQ(read_file(store.bm_path), file);
  }
}

// A reload writes into the memory of the generation before the one it
// replaces. Files of a few megabytes, each different and of another size,
// loaded one after another into one store, must read exactly as each file
// loaded into a store of its own.
TEST(BmLoad, ReloadsReadEachFileWhole) {
  TempDir dir;
  BmStore store = store_in(dir);
  int generation = 0;
  // The sizes shrink, grow, repeat and then drop to ten lines, so text left over from a larger
  // generation would show.
  for (const int lines : {40000, 25000, 60000, 60000, 10}) {
    ++generation;
    std::string text = ":s0 Section " + std::to_string(generation) + "\n";
    for (int i = 0; i < lines; ++i)
      text += "s0 http://g" + std::to_string(generation) + ".example/" + std::to_string(i) + " " +
              std::string(static_cast<size_t>(i % 97), 'a' + static_cast<char>(generation)) + "\n";
    write_file(store.bm_path, text);
    ASSERT_EQ(bm_load(store), LOAD_OK);
    BmStore alone = store_in(dir);
    ASSERT_EQ(bm_load(alone), LOAD_OK);
    ASSERT_EQ(store.url_count(), static_cast<size_t>(lines));
    ASSERT_EQ(describe(store), describe(alone)) << "generation " << generation;
  }
}

TEST(BmSave, BackupOnlyAbove256Bytes) {
  for (const size_t size : {256u, 257u}) {
    TempDir dir;
    BmStore store = store_in(dir);
    // ":s0: " and the line feed take 6 bytes, and the title fills the rest up to the wanted size.
    const std::string old = ":s0: " + std::string(size - 6, 'o') + "\n";
    ASSERT_EQ(old.size(), size);
    write_file(store.bm_path, old);
    write_file(store.bm_path + ".bak", "older generation\n");
    store.section_add("New");
    ASSERT_EQ(bm_save(store), SAVE_OK);
    EXPECT_EQ(read_file(store.bm_path), ":s0: New\n");
    // At 256 bytes the older backup stays as it was; at 257 the replaced file becomes the backup.
    EXPECT_EQ(read_file(store.bm_path + ".bak"), size > 256 ? old : "older generation\n") << size;
    EXPECT_FALSE(exists(store.bm_path + ".tmp"));
    EXPECT_FALSE(exists(store.bm_path + ".bak.tmp"));
  }
}
}  // namespace
