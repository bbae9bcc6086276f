#pragma once
// Writing the bookmarks as a bookmark file that browsers import.
#include <string>

#include "tools/shelfctl/command_io.h"

// Writes the bookmark file to `file` (see formats/write_output.h), or to
// io.out when `file` is empty.
int export_bookmarks(const std::string& bm_path, const std::string& file, CommandIo& io);
