#pragma once
// Writing the bookmarks as a bookmark file that browsers import.
#include <string>

#include "platform/file_ops.h"
#include "tools/shelfctl/command_io.h"

// Writes the bookmark file to `file` (see formats/write_output.h), or to
// io.out when `file` is empty.
int export_bookmarks(FileOps& fs, const std::string& bm_path, const std::string& file, CommandIo& io);
