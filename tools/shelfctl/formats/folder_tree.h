#pragma once
// Folders and bookmarks, met in a walk over any tree of them (a parsed
// bookmark file, a browser's profile), turned into entries: each with the
// path of the folders around it, folders deeper than kMaxFolderDepth merged
// into the deepest one kept, and each folder marked when it holds nothing
// but folders.
#include <cstddef>
#include <string>
#include <vector>

#include "tools/shelfctl/formats/bookmark_file.h"

class FolderTree {
 public:
  explicit FolderTree(FileRead& out) : out_(out) {}

  // A folder named `name` in the one entered last; what enter() takes.
  size_t folder(const std::string& name);
  // Goes into a folder that folder() gave; leave() comes out again.
  void enter(size_t folder);
  void leave();
  void bookmark(std::string url, std::string title);

 private:
  static constexpr size_t kTooDeep = static_cast<size_t>(-1);
  struct Open {
    size_t entry;  // in out_.entries, or kTooDeep
    size_t path_length;
    bool holds_more = false;  // a bookmark, or a folder merged into it
    bool holds_folders = false;
  };
  void holds_more();

  FileRead& out_;
  std::vector<Open> open_;  // those too deep too, always the innermost
  size_t kept_ = 0;         // the open folders that have an entry
  std::string path_;        // of the innermost one kept
};
