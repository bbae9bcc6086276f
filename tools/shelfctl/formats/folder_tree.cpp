/*
 * Keeps a stack of open folders beside one path text, so that closing a folder restores its
 * parent's path and settles its only-folders mark. Each enter() needs its leave().
 */
#include "tools/shelfctl/formats/folder_tree.h"

void FolderTree::holds_more() {
  // open_.back() may be a folder too deep, with no entry to mark.
  if (kept_ > 0) open_[kept_ - 1].holds_more = true;
}

size_t FolderTree::folder(const std::string& name) {
  if (!open_.empty()) open_.back().holds_folders = true;
  if (kept_ == kMaxFolderDepth || open_.size() > kept_) {
    ++out_.deep_folders;
    holds_more();
    return kTooDeep;
  }
  FileEntry e;
  e.is_folder = e.in_folder = true;
  e.path = kept_ == 0 ? name : path_ + " / " + name;
  out_.entries.push_back(std::move(e));
  return out_.entries.size() - 1;
}

void FolderTree::enter(size_t folder) {
  open_.push_back({folder, path_.size()});
  if (folder == kTooDeep) return;
  path_ = out_.entries[folder].path;
  ++kept_;
}

void FolderTree::leave() {
  const Open f = open_.back();
  open_.pop_back();
  if (f.entry == kTooDeep) return;
  // An empty folder comes out false here, as nothing set holds_folders.
  out_.entries[f.entry].only_folders = f.holds_folders && !f.holds_more;
  // Back to the parent's path: "A / B" is cut to length 1, "A".
  path_.resize(f.path_length);
  --kept_;
}

void FolderTree::bookmark(std::string url, std::string title) {
  holds_more();
  FileEntry e;
  e.in_folder = kept_ > 0;
  e.path = path_;
  e.url = std::move(url);
  e.title = std::move(title);
  out_.entries.push_back(std::move(e));
}
