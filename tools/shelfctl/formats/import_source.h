#pragma once
// Where an import takes its bookmarks from: a bookmark file (or standard
// input), any HTML page's links when asked for, or a browser's profile.
// Everything that is no bookmark file is refused here, before the
// bookmarks file is touched.
#include <optional>
#include <string>

#include "platform/file_ops.h"
#include "platform/step_status.h"
#include "tools/shelfctl/formats/bookmark_file.h"

enum class Browser { NONE, CHROMIUM, FIREFOX };

struct ImportOptions {
  ImportOptions(std::string file = {}) : file(std::move(file)) {}
  // The bookmark file, "-" for standard input; with `from`, the profile's
  // folder, or empty for the browser's default profile under `home`.
  std::string file;
  Browser from = Browser::NONE;
  bool any_html = false;  // take the links of a page that is no bookmark file
  bool json = false;      // the summary as JSON
  std::string home;
  std::string temp_dir = "/tmp";  // where a browser's database is copied to be read
};

struct ImportSource {
  FileRead read;
  std::string name;  // the file read, as the user should see it named
};

// The entries to import in `source`, or refused with the words that tell
// the user why there are none.
StepStatus read_import_source(const ImportOptions& options, FileOps& files, ImportSource& source);
