/*
 * Builds the whole HTML text in memory before anything is written, so a store that cannot be read
 * leaves the target file and io.out as they were.
 */
#include "tools/shelfctl/bookmark_file.h"
#include "tools/shelfctl/file_commands.h"
#include "tools/shelfctl/read_store.h"
#include "tools/shelfctl/write_output.h"

int export_bookmarks(const std::string& bm_path, const std::string& file, CommandIo& io) {
  const auto store = read_store(bm_path, io);
  if (!store) return kExitFailed;
  const std::string html = write_bookmark_file(*store);
  if (file.empty()) {
    io.out += html;
    return kExitOk;
  }
  if (const auto why = write_output(file, html)) {
    io.err += "shelfctl: " + *why + "\n";
    return kExitFailed;
  }
  return kExitOk;
}
