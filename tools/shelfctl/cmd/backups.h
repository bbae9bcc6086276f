#pragma once
// The backups of the bookmarks file, listed.
#include <string>

#include "platform/file_ops.h"
#include "tools/shelfctl/command_io.h"

// Lists the daily backups, oldest first, then bm.txt.bak: name (the date,
// or "bak"), sections, URLs and bytes, separated by tabs, or as a JSON array
// of {"date", "sections", "urls", "bytes"} objects.
int list_backups(const std::string& bm_path, bool json, CommandIo& io, FileOps& fs);
