#pragma once
// Merging a browser's bookmarks into the bookmarks file.
#include <string>

#include "platform/file_ops.h"
#include "tools/shelfctl/command_io.h"
#include "tools/shelfctl/formats/import_source.h"

// Merges the bookmarks of the source (see import_source.h) into the
// bookmarks file and saves it with a backup of the previous generation; a
// source that is refused leaves the file as it was. When the bookmarks file
// changes while the import runs, it is read and merged again before the new
// generation takes its place.
int import_bookmarks(const std::string& bm_path, const ImportOptions& options, CommandIo& io, FileOps& fs);
