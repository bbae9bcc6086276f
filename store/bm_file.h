#pragma once
// The bookmarks file: ":s%d: %s\n" section lines, then "s%d %s %s\n" URL
// lines grouped by section. Loads replace the store only when the whole file
// was read; saves go to a temporary file that is synced and renamed into
// place, keeping the previous generation as the backup. Every failure is
// reported perror-style on stderr.
#include <string>
#include <string_view>

#include "platform/file_ops.h"
#include "store/bm_store.h"

// 0 when the file was read whole into the store, 1 when it could not be
// (the store and last_mtime are left as they were).
int bm_load(BmStore& store, FileOps& fs = posix_file_ops());
// 0 when the whole store is in the file, 1 when not (the file and its backup
// are as they were, except when only the final directory sync failed).
int bm_save(BmStore& store, FileOps& fs = posix_file_ops());
// Reloads the store when it has changed on disk, holds nothing yet, or the
// last load failed; 1 when a reload was run.
int bm_refresh(BmStore& store, FileOps& fs = posix_file_ops());
// Creates the bookmarks file, when it is missing, from the old HTML
// bookmarks file next to it; never replaces an existing file. 1 when the
// old file exists but the conversion failed.
int bm_convert_old(BmStore& store, FileOps& fs = posix_file_ops());

// What the conversion makes of one line of the old file (without its line
// feed) that holds "href" in any case: the URL line, line feed included.
std::string convert_old_line(std::string_view line);
