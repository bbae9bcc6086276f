#pragma once
// Bringing bm.txt on this machine and on the remote of its git repository
// together.
#include <string>

#include "platform/file_ops.h"
#include "tools/shelfctl/command_io.h"

// Commits bm.txt in `dir` when it changed, fetches, merges the remote branch
// with the merge driver and pushes; git is run with `own_dir` first on
// PATH. Prints the URLs that came in and went out. kExitOk once both sides
// hold the same bookmarks; kExitFailed with git's message when the remote
// cannot be reached, the push is refused or the merge fails, the merge then
// undone and bm.txt as it was.
int sync_bookmarks(FileOps& fs, const std::string& dir, const std::string& own_dir, CommandIo& io);
