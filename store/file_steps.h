#pragma once
// Steps shared by the saver and the first-use conversion: where the files
// live, and making a written file and a directory entry durable. Each step
// reports its own failure perror-style and returns false.
#include <string>

#include "platform/file_ops.h"

// The directory holding `path` ("." when it names none).
std::string dir_of(const std::string& path);
// The old HTML bookmarks file next to the bookmarks file.
std::string old_bookmarks_path(const std::string& bm_path);
// Opens `temp` for writing, created or emptied. When its directory is
// missing, creates that one directory with mode 0700 and tries again.
int open_temp(FileOps& fs, const std::string& temp);
// Opens a directory so that it can be synced after the renames in it.
int open_dir(FileOps& fs, const std::string& dir);
// Syncs and closes a descriptor from open_dir.
bool sync_dir(FileOps& fs, int dir_fd);
class FileWriter;
// Flushes `out`, syncs the file, reads its status into `st` (may be null)
// and closes it; on failure the descriptor is closed too.
bool finish_temp(FileOps& fs, int fd, FileWriter& out, struct stat* st);
