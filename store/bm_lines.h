#pragma once
// The lines of the bookmarks file, known in this one place: a section line
// begins ":s", its title after the first space from the third character on;
// a URL line begins "s", then the section number (read as strtol reads base
// 10), a space, the URL up to the next space, and the title; a line of white
// space alone is blank; any other line cannot be read. A UTF-8 byte-order
// mark before the first line is no part of it.
//
// A save drops two kinds of line, so a file holding either is not saved
// over: a line that cannot be read, and a URL line whose number names no
// section line. Section lines count from 0 in file order; with no section
// line at all, 0 names the "Unclassified" section the save makes.
#include <cstddef>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "store/bm_store.h"

// A bookmarks file is text; a file larger than this is not read.
inline constexpr off_t kLargestBookmarksFile = off_t{2} << 30;

enum class LineKind { blank, section, url, unreadable };

struct BmLine {
  LineKind kind = LineKind::unreadable;
  int section = 0;         // of a URL line
  std::string_view url;    // of a URL line
  std::string_view title;  // of a URL or section line
};

// One line, with or without its line feed.
BmLine parse_bm_line(std::string_view line);

// Reads lines, in file order, into a store that starts empty, and finds the
// lines a save would drop.
class BmReader {
 public:
  // `skipped`, if given, hears each blank or unreadable line as it was
  // read, the byte-order mark left out.
  explicit BmReader(BmStore& store, void (*skipped)(std::string_view line) = nullptr)
      : store_(store), skipped_(skipped) {}
  // The next line, with its line feed.
  void take(std::string_view line);
  // After the last line: sets the store's unread_lines and first_unread.
  void finish();

 private:
  BmStore& store_;
  void (*skipped_)(std::string_view);
  size_t line_ = 0;
  size_t section_lines_ = 0;
  size_t first_unreadable_ = 0;
  size_t first_negative_ = 0;
  // The URL lines whose number is larger than any before them, in file
  // order: the first that names no section is the first of these at or
  // beyond the section count, which is known only at the end.
  struct Rise {
    size_t line;
    int section;
  };
  std::vector<Rise> rises_;
};

// The whole of `text` read into the empty `store`, as a load reads a file.
void read_bm_text(std::string_view text, BmStore& store);

// Every line of `text` that a save would drop, in file order.
struct DroppedLine {
  size_t number;          // from 1
  LineFault fault;
  std::string_view text;  // without its line feed
};
std::vector<DroppedLine> dropped_lines(std::string_view text);
