#pragma once
// Putting a backup of the bookmarks file back.
#include <string>

#include "platform/file_ops.h"
#include "tools/shelfctl/command_io.h"

// Puts back the daily backup of `which` ("YYYY-MM-DD") or, for "bak",
// bm.txt.bak, through the server's own save under the writers' lock: the
// file it replaces becomes bm.txt.bak whatever its size. A backup with
// lines a save would drop is refused.
int restore_backup(const std::string& bm_path, const std::string& which, CommandIo& io, FileOps& fs);
