#pragma once
// The merge driver git runs for bm.txt.
#include <string>

#include "tools/shelfctl/command_io.h"

// Merges the bookmarks files BASE, OURS and THEIRS three-way and replaces
// OURS with the result, atomically. kExitFailed, OURS untouched, when a line
// of any of them cannot be read (the file and line are named) or the
// result cannot be written.
int merge_files(const std::string& base, const std::string& ours, const std::string& theirs, CommandIo& io);
