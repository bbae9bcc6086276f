#pragma once
// The bookmarks file: ":s%d: %s\n" section lines, then "s%d %s %s\n" URL
// lines grouped by section. Loads replace the store only when the whole file
// was read; saves go to a temporary file that is synced and renamed into
// place, keeping the previous generation as the backup.
#include <cstdio>
#include <optional>
#include <string>

#include "platform/file_ops.h"
#include "store/bm_store.h"

// The next line of the stream with its line feed (only the last line may lack
// one), or none at end of file.
std::optional<std::string> read_line(std::FILE* stream);

// 0 when the file was read whole into the store, 1 when it could not be
// (reported; the store and last_mtime are left as they were).
int bm_load(BmStore& store, FileOps& fs = posix_file_ops());
// 0 when the whole store is in the file, 1 when not (reported; the file and
// its backup are as they were).
int bm_save(BmStore& store, FileOps& fs = posix_file_ops());
// Reloads the store when it has changed on disk or holds nothing yet; 1 when
// a reload was run.
int bm_refresh(BmStore& store, FileOps& fs = posix_file_ops());
// Creates the bookmarks file from the old HTML bookmarks file, once.
void bm_convert_old(BmStore& store, FileOps& fs = posix_file_ops());
