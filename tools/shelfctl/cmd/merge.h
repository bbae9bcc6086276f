#pragma once
// The merge driver git runs for bm.txt.
#include <string>

#include "platform/file_ops.h"
#include "tools/shelfctl/command_io.h"

// Merges the bookmarks files BASE, OURS and THEIRS three-way and replaces
// OURS with the result, atomically: OURS is a regular file, or a link to
// one that stays a link. kExitFailed, OURS untouched, when any of them is
// no regular file (a FIFO, a device, a directory), a save would drop a line
// of one (the file and line are named), or the result cannot be written.
int merge_files(FileOps& fs, const std::string& base, const std::string& ours, const std::string& theirs,
                CommandIo& io);
