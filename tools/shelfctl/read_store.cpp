/*
 * Loads a bookmarks file for viewing and turns each failure into a message in `io`; the text is
 * read a second time only when the load left lines out, to name them.
 */
#include "tools/shelfctl/read_store.h"

#include "platform/whole_file.h"
#include "store/bm_file.h"
#include "tools/shelfctl/failure.h"
#include "tools/shelfctl/merge/bookmark_records.h"

bool holds_every_line(const BmStore& store, FileOps& fs, CommandIo& io) {
  if (!store.unread_lines) return true;
  std::string text;
  if (!read_whole_file(fs, store.bm_path, text).ok()) {
    command_failed(io, store.bm_path + " has lines that cannot be read");
    return false;
  }
  for (const UnreadLine& line : unreadable_lines(text)) io.err += shelfctl_line(describe_unread(store.bm_path, line));
  return false;
}

std::optional<BmStore> read_store(FileOps& fs, const std::string& bm_path, CommandIo& io) {
  BmStore store;
  store.bm_path = bm_path;
  FileSeen there;
  if (const StepStatus s = look_at(fs, bm_path, there); !s.ok()) {
    command_failed(io, "cannot read " + bm_path, s);
    return std::nullopt;
  }
  // Tested before bm_load, so a missing file returns a store with only its path set.
  if (!there.exists) return store;
  if (bm_load(store, fs) != LOAD_OK) {
    command_failed(io, "cannot read " + bm_path, store.load_failure);
    return std::nullopt;
  }
  // The result is ignored: a store lacking some lines is still returned once they are reported.
  holds_every_line(store, fs, io);
  return store;
}
