#pragma once
// The bookmark file that browsers import and export: a DOCTYPE
// "NETSCAPE-Bookmark-file-1" header, then nested <DL> lists in which a
// <DT><H3> names a folder and a <DT><A HREF> is a bookmark. Reading parses
// the file as a browser parses any page, by the HTML5 algorithm, so the
// <DT> and <p> that browsers never close cannot nest into each other.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/bm_store.h"

// One folder or bookmark of a bookmark file, in document order. A folder's
// path joins the names of it and the folders around it with " / "; a
// bookmark's is the path of its folder. A folder's name may be empty.
struct FileEntry {
  bool is_folder = false;
  bool in_folder = false;  // bookmarks: false outside any folder
  std::string path;
  std::string url;    // bookmarks only, entities decoded
  std::string title;  // bookmarks only
  bool only_folders = false;  // folders: holds other folders and nothing else
};

// Folders nested deeper than this many are not made sections of their own:
// their bookmarks are filed in the deepest folder kept around them.
inline constexpr size_t kMaxFolderDepth = 64;

enum class FileReadStatus {
  OK,
  NOT_A_BOOKMARK_FILE,  // no bookmark file DOCTYPE before the first content
  PARSE_FAILED,
  NOT_UTF8,  // a file that must be UTF-8 is not, from bad_byte on
  TOO_DEEP,  // lists nested deeper than kMostNesting, refused before the parse
};

// Lists nested deeper than this are refused unread: the HTML5 parser looks
// through every open element at each folder, so that a file nested a
// million deep would take hours where a flat one of its size takes a second.
inline constexpr size_t kMostNesting = 1000;

struct FileRead {
  FileReadStatus status = FileReadStatus::OK;
  std::vector<FileEntry> entries;
  size_t deep_folders = 0;   // folders merged into the folder around them
  size_t links_skipped = 0;  // any page: links without an address of their own
  size_t bad_byte = 0;       // NOT_UTF8: the offset of the first byte that is no UTF-8
  size_t bad_line = 0;       // and its line, counted from 1
  bool in_pieces = false;    // parsed in pieces side by side rather than as one tree
};

// A large file is parsed in pieces of about this many bytes, side by side.
inline constexpr size_t kPieceBytes = size_t{1} << 18;

// The folders and bookmarks of a bookmark file. With `any_html`, a page that
// is no bookmark file gives each link with an absolute address as a
// bookmark outside any folder. `piece_bytes` is for tests, which read small
// files in small pieces to compare them with the whole.
FileRead read_bookmark_file(std::string_view html, bool any_html = false, size_t piece_bytes = kPieceBytes);

// The store as a bookmark file: one folder per section and its URLs, in the
// order the bookmarks file holds them. A section titled "A / B" is written
// as folder B inside folder A, so that the file reads back into the same
// section titles and a browser shows the folders nested.
std::string write_bookmark_file(const BmStore& store);
