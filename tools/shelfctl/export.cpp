#include <glib.h>

#include "tools/shelfctl/bookmark_file.h"
#include "tools/shelfctl/file_commands.h"
#include "tools/shelfctl/read_store.h"

int export_bookmarks(const std::string& bm_path, const std::string& file, CommandIo& io) {
  const auto store = read_store(bm_path, io);
  if (!store) return kExitFailed;
  const std::string html = write_bookmark_file(*store);
  if (file.empty()) {
    io.out += html;
    return kExitOk;
  }
  // Written whole under a temporary name and renamed: an export that fails
  // halfway leaves an earlier export as it was.
  GError* error = nullptr;
  if (!g_file_set_contents(file.c_str(), html.data(), static_cast<gssize>(html.size()), &error)) {
    io.err += std::string("shelfctl: ") + error->message + "\n";
    g_error_free(error);
    return kExitFailed;
  }
  return kExitOk;
}
