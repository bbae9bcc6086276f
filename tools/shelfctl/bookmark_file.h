#pragma once
// The bookmark file that browsers import and export: a DOCTYPE
// "NETSCAPE-Bookmark-file-1" header, then nested <DL> lists in which a
// <DT><H3> names a folder and a <DT><A HREF> is a bookmark. Reading takes
// whatever a browser wrote, as leniently as the browser itself does.
#include <optional>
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
};

// Every folder and bookmark of `html`, or none when it holds no HTML at all.
std::optional<std::vector<FileEntry>> read_bookmark_file(std::string_view html);

// The store as a bookmark file: one folder per section and its URLs, in the
// order the bookmarks file holds them.
std::string write_bookmark_file(const BmStore& store);
