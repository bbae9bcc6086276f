#pragma once
// The bookmarks of a Firefox profile: the folder tree of moz_bookmarks in
// the profile's places.sqlite, with the URLs from moz_places. The menu's
// bookmarks stand outside any folder, as the browser's own export writes
// them; the toolbar, "Other Bookmarks" and the mobile root are folders.
// Separators and the folders that hold tags are left out; queries are
// place: URLs, which the import skips.
#include <optional>
#include <string>

#include "platform/file_ops.h"
#include "platform/step_status.h"
#include "tools/shelfctl/formats/bookmark_file.h"

// The entries of `places` (a places.sqlite), read from a snapshot of it and
// of its write-ahead log (its bytes, or copies of both files in a folder of
// its own in `temp_dir`), as a running browser holds the file locked. A
// failure is refused with the words that tell the user why; a database that
// a writer holds in the middle of a change is reported as in use.
StepStatus read_firefox_bookmarks(FileOps& files, const std::string& temp_dir, const std::string& places,
                                  FileRead& read);

// The folder of the profile the browser starts with, as its profiles.ini
// names it; none when there is no such file.
std::optional<std::string> firefox_default_profile(FileOps& files, const std::string& home);
